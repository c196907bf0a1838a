-- The tables of library.dd for PostgreSQL, run after the framework's
-- script: as for SQLite, but a decimal is NUMERIC(precision, scale).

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
    "fee" NUMERIC(6, 2),
    PRIMARY KEY ("id")
);
