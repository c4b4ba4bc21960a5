-- Houses of the demo streets for the address utility: some geocoded, some still without
-- coordinates; house 5 of Ленина lies in the polygon of the station zone, not in its
-- street's zone, so the zone binding has something to move.
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '1', UniKey, 55.7521, 37.6172 FROM COD_STREET WHERE NAME_STREET = 'Вокзальная площадь';
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '5', UniKey, 55.7530, 37.6180 FROM COD_STREET WHERE NAME_STREET = 'Ленина ул.';
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '7', UniKey, NULL, NULL FROM COD_STREET WHERE NAME_STREET = 'Ленина ул.';
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '1', UniKey, NULL, NULL FROM COD_STREET WHERE NAME_STREET = 'Советская ул.';
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '3', UniKey, NULL, NULL FROM COD_STREET WHERE NAME_STREET = 'Советская ул.';
INSERT INTO COD_HOUSE (House, Street, lat, lon) SELECT '12', UniKey, 0, 0 FROM COD_STREET WHERE NAME_STREET = 'Садовая ул.';
