-- The tables of library.dd for SQLite, run after the framework's script.
-- A table holds the key columns, "classid" (the class name of each row,
-- since the classes do not say NOCLASSID), the stored attributes under
-- their COLUMN names and, for a class with OPTIMISTICCOUNT,
-- "optimisticcount". A decimal is text of precision + 2 characters, so
-- that every digit, the sign and the point are kept.

CREATE TABLE "member" (
    "id" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "member_no" VARCHAR(5),
    "name" VARCHAR(60),
    "optimisticcount" INTEGER,
    PRIMARY KEY ("id")
);

CREATE TABLE "book" (
    "id" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "title" VARCHAR(80),
    PRIMARY KEY ("id")
);

CREATE TABLE "loan" (
    "id" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "member" INTEGER,
    "book" INTEGER,
    "lent_on" DATE,
    "fee" VARCHAR(8),
    PRIMARY KEY ("id")
);
