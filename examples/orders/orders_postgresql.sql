-- The tables of the order-entry classes for PostgreSQL, with a few seed
-- rows: those of orders_sqlite.sql with the server's own types. Columns
-- follow the descriptors: the key, the class id, the stored attributes in
-- index order; decimals are NUMERIC(precision, scale), blobs BYTEA.
-- A text of several languages lives in a table of its own: the owner's key,
-- the language and the text.

CREATE TABLE "customer" (
    "id" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "customer_no" VARCHAR(10),
    "name" VARCHAR(60),
    "blocked" VARCHAR(1),
    "optimisticcount" INTEGER,
    PRIMARY KEY ("id")
);

CREATE TABLE "address" (
    "id" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "customer" INTEGER,
    "street" VARCHAR(60),
    "zip_code" VARCHAR(10),
    "city" VARCHAR(60),
    PRIMARY KEY ("id")
);

CREATE TABLE "orders" (
    "id" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "customer" INTEGER,
    "order_date" DATE,
    "state" VARCHAR(1),
    "optimisticcount" INTEGER,
    PRIMARY KEY ("id")
);

CREATE TABLE "article" (
    "id" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "name" VARCHAR(60),
    "price" NUMERIC(12,2),
    "active" VARCHAR(1),
    "datasheet" BYTEA,
    PRIMARY KEY ("id")
);

-- The articles' descriptions, one row per article and language.
CREATE TABLE "articlemltf" (
    "id" INTEGER NOT NULL,
    "lang_id" VARCHAR(4) NOT NULL,
    "descr" VARCHAR(60),
    PRIMARY KEY ("id", "lang_id")
);

CREATE TABLE "orderline" (
    "order_id" INTEGER NOT NULL,
    "position" INTEGER NOT NULL,
    "classid" VARCHAR(20),
    "article" INTEGER,
    "quantity" INTEGER,
    "price" NUMERIC(12,2),
    PRIMARY KEY ("order_id", "position")
);

-- Seed rows.
INSERT INTO "customer" ("id", "classid", "customer_no", "name", "blocked", "optimisticcount") VALUES (1, 'Customer', 'C1001', 'Mayer', '0', 1);
INSERT INTO "customer" ("id", "classid", "customer_no", "name", "blocked", "optimisticcount") VALUES (2, 'Customer', 'C1002', 'Adler', '0', 1);
INSERT INTO "customer" ("id", "classid", "customer_no", "name", "blocked", "optimisticcount") VALUES (3, 'Customer', 'C1003', 'O''Brien', '1', 1);

INSERT INTO "address" ("id", "classid", "customer", "street", "zip_code", "city") VALUES (1, 'Address', 1, 'Hauptstrasse 5', '10115', 'Berlin');
INSERT INTO "address" ("id", "classid", "customer", "street", "zip_code", "city") VALUES (2, 'Address', 1, 'Marktplatz 2', '80331', 'Munich');
INSERT INTO "address" ("id", "classid", "customer", "street", "zip_code", "city") VALUES (3, 'Address', 2, 'Gartenweg 9', '10117', 'Berlin');
INSERT INTO "address" ("id", "classid", "customer", "street", "zip_code", "city") VALUES (4, 'Address', 3, 'Harbour Road 1', 'D02', 'Dublin');

INSERT INTO "article" ("id", "classid", "name", "price", "active") VALUES (1, 'Article', 'Desk lamp', '39.90', '1');
INSERT INTO "article" ("id", "classid", "name", "price", "active") VALUES (2, 'Article', 'Office chair', '249.00', '1');
INSERT INTO "article" ("id", "classid", "name", "price", "active") VALUES (3, 'Article', 'Paper tray', '7.50', '0');

INSERT INTO "articlemltf" ("id", "lang_id", "descr") VALUES (1, 'en', 'Desk lamp with a swivel arm');
INSERT INTO "articlemltf" ("id", "lang_id", "descr") VALUES (1, 'de', 'Schreibtischlampe mit Schwenkarm');
INSERT INTO "articlemltf" ("id", "lang_id", "descr") VALUES (2, 'en', 'Office chair on castors');

INSERT INTO "orders" ("id", "classid", "customer", "order_date", "state", "optimisticcount") VALUES (1, 'Order', 1, '2026-11-20', 'S', 1);
INSERT INTO "orders" ("id", "classid", "customer", "order_date", "state", "optimisticcount") VALUES (2, 'Order', 2, '2026-12-01', 'O', 1);
INSERT INTO "orders" ("id", "classid", "customer", "order_date", "state", "optimisticcount") VALUES (3, 'Order', 1, '2026-12-03', 'O', 1);

INSERT INTO "orderline" ("order_id", "position", "classid", "article", "quantity", "price") VALUES (1, 1, 'OrderLine', 1, 2, '39.90');
INSERT INTO "orderline" ("order_id", "position", "classid", "article", "quantity", "price") VALUES (1, 2, 'OrderLine', 3, 10, '7.50');
INSERT INTO "orderline" ("order_id", "position", "classid", "article", "quantity", "price") VALUES (2, 1, 'OrderLine', 2, 1, '249.00');
INSERT INTO "orderline" ("order_id", "position", "classid", "article", "quantity", "price") VALUES (3, 1, 'OrderLine', 1, 1, '39.90');
