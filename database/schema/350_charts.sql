-- Chart kinds: a name and the query that counts what the chart shows. Keys below 10000
-- come with the system; the kinds an office writes are numbered from 10000.
CREATE TABLE Charts (
    UniKey @KEY,
    ChartName VARCHAR(32) NOT NULL,
    ChartSQL VARCHAR(8000) NOT NULL DEFAULT ''
);
