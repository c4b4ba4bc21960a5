-- What a finished order took from the balance of the contract that paid for it, and from
-- which contract: a later change of price, state or contract, or the order's deletion,
-- gives back exactly this and takes anew.
ALTER TABLE base ADD COLUMN ContractCharge @MONEY NOT NULL DEFAULT 0;
ALTER TABLE base ADD COLUMN ChargedContract INTEGER;
CREATE INDEX IX_base_ChargedContract ON base (ChargedContract);
