-- Houses of the demo streets for the address utility: some geocoded, some still without
-- coordinates; house 9 of Ленина lies in the polygon of the station zone, not in its
-- street's zone, so the zone binding has something to move. The streets split between
-- zones are named by their zone so that each house lands on one row, and the desktop's
-- demo houses are left as they are.
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '1', UniKey, 55.7521, 37.6172 FROM COD_STREET WHERE NAME_STREET = 'Вокзальная площадь';
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '9', UniKey, 55.7530, 37.6180 FROM COD_STREET WHERE NAME_STREET = 'Ленина ул.' AND Zone = 2;
INSERT INTO COD_HOUSE (House, Street) SELECT '15', UniKey FROM COD_STREET WHERE NAME_STREET = 'Ленина ул.' AND Zone = 2;
INSERT INTO COD_HOUSE (House, Street) SELECT '1', UniKey FROM COD_STREET WHERE NAME_STREET = 'Советская ул.' AND Zone = 2;
INSERT INTO COD_HOUSE (House, Street) SELECT '3', UniKey FROM COD_STREET WHERE NAME_STREET = 'Советская ул.' AND Zone = 2;
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '12', UniKey, 0, 0 FROM COD_STREET WHERE NAME_STREET = 'Садовая ул.';
