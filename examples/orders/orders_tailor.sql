-- The tailored variants of the order form for the example's application
-- (product "Orders", application "Entry") and the clerk of company 000,
-- client 1: three variants, one the role's default, one the user's.
-- It runs after the framework's table script, on SQLite and PostgreSQL.
INSERT INTO "fwtailor" ("app_area", "exename", "frmname", "company", "client", "role", "usrname", "form_variant", "menu", "role_default", "user_default") VALUES ('Or', 'Entry', 'OrderForm', '000', '1', 'CLK', 'clerk', 'Quick entry', 'mnuQuick', '0', '1');
INSERT INTO "fwtailor" ("app_area", "exename", "frmname", "company", "client", "role", "usrname", "form_variant", "menu", "role_default", "user_default") VALUES ('Or', 'Entry', 'OrderForm', '000', '1', 'CLK', 'clerk', 'Full entry', 'mnuFull', '1', '0');
INSERT INTO "fwtailor" ("app_area", "exename", "frmname", "company", "client", "role", "usrname", "form_variant", "menu", "role_default", "user_default") VALUES ('Or', 'Entry', 'OrderForm', '000', '1', 'CLK', 'clerk', 'Archive', 'mnuArchive', '0', '0');
