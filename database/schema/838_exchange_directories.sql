-- Two exchange connections may both deliver a city or a carrier type of the same id: each
-- connection keeps its own row, rather than the two taking one row from each other at
-- every delivery.
CREATE TABLE ZembaCityByExchange (
    ZembaExchange INTEGER NOT NULL DEFAULT 0,
    CityId INTEGER NOT NULL,
    CityName VARCHAR(200) NOT NULL DEFAULT '',
    PRIMARY KEY (ZembaExchange, CityId)
);
INSERT INTO ZembaCityByExchange (ZembaExchange, CityId, CityName) SELECT ZembaExchange, CityId, CityName FROM ZembaCity;
DROP TABLE ZembaCity;
ALTER TABLE ZembaCityByExchange RENAME TO ZembaCity;

CREATE TABLE ZembaCarrierTypeByExchange (
    ZembaExchange INTEGER NOT NULL DEFAULT 0,
    CarrierType INTEGER NOT NULL,
    CarrierTypeName VARCHAR(100) NOT NULL DEFAULT '',
    PRIMARY KEY (ZembaExchange, CarrierType)
);
INSERT INTO ZembaCarrierTypeByExchange (ZembaExchange, CarrierType, CarrierTypeName)
    SELECT ZembaExchange, CarrierType, CarrierTypeName FROM ZembaCarrierType;
DROP TABLE ZembaCarrierType;
ALTER TABLE ZembaCarrierTypeByExchange RENAME TO ZembaCarrierType;
