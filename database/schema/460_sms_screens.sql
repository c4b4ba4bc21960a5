-- Message templates the operators insert into SMS and driver messages, their kinds, and the
-- bindings by which the database sends a template by itself when an order reaches a state.

CREATE TABLE SMSPatternType (
    UniKey INTEGER NOT NULL PRIMARY KEY,
    TypeName VARCHAR(100) NOT NULL
);
INSERT INTO SMSPatternType (UniKey, TypeName) VALUES (1, 'SMS клиенту');
INSERT INTO SMSPatternType (UniKey, TypeName) VALUES (2, 'SMS водителю');
INSERT INTO SMSPatternType (UniKey, TypeName) VALUES (3, 'Автоматическая SMS по статусу заказа');
INSERT INTO SMSPatternType (UniKey, TypeName) VALUES (4, 'Сообщение водителю');

CREATE TABLE SMSPattern (
    UniKey @KEY,
    PatternType INTEGER NOT NULL,
    Pattern VARCHAR(512) NOT NULL DEFAULT ''
);

-- isOtkazClienta: 0 always, 1 only for a successful order end, 2 only for an unsuccessful one.
CREATE TABLE SMSPatternsLink (
    UniKey @KEY,
    isEnabled @BIT NOT NULL DEFAULT 1,
    ModuleType INTEGER NOT NULL,
    ZakazPlace INTEGER NOT NULL,
    SMSPattern INTEGER NOT NULL,
    isOtkazClienta INTEGER NOT NULL DEFAULT 0,
    LPSrc INTEGER
);
CREATE INDEX IX_SMSPatternsLink_Place ON SMSPatternsLink (ZakazPlace, ModuleType);
