-- A call the telephony library gave up because the far end's audio stopped for its whole
-- media time-out: nobody hung up, and the journal says so rather than "Разъединено".
INSERT INTO PhoneHistoryState (UniKey, PhoneHistoryStateName) VALUES (11, 'Разъединено: нет звука');
