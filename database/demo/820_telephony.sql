-- The employees at the workplaces the demo calls reached: the operator dialled out herself
-- and nobody answered; yesterday's call rang at her workplace and the administrator took it.
UPDATE PhoneHistory SET WorkplaceUser = 1 WHERE Phone = '79161234567' AND UserKey = 1;
UPDATE PhoneHistory SET WorkplaceUser = 2 WHERE Phone IN ('79035550101', '79169990011');

-- The ringing line's colours by what the caller's number is to the office (stored as the
-- program's colour numbers, blue in the high byte): a new client pale yellow, a known
-- client without orders under way pale green, one with orders under way pale red.
UPDATE PROPERTIES SET PhoneColorNewClient = 14811135, PhoneColorNewZakaz = 12639424, PhoneColorActiveZakaz = 13158655;
