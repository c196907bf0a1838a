// The condition texts that the query-text parser accepts, each with the SQL
// its where tree writes. Each text is given to NBaSelInfo::addWhereText on a
// new ordinary query of its class (selection type all, columns mode 1, no
// other condition, no FROM element but the main one) over the dictionary of
// query_support.h; the SQL is the where tree's text in SQL mode for a
// connection without identifier quote and with "'" as literal quote, and a
// session without table owner. Tables get their aliases in the order the text
// writes them; afterwards the main table's alias is that of the query's main
// FROM element (B in most cases, C where the text takes B first).
//
// Every text is valid SQL on the databases the connection serves once the
// dictionary's tables exist: SELECT <alias>.id FROM <table> <alias> WHERE
// <sql> runs. The tables: party (Party and Customer), address (Address),
// orders (Order), orderline (OrderLine). No text depends on the form of the
// LIKE escape clause the connection takes.
#pragma once

namespace mdtest {

struct AcceptedQueryText {
    const char* className;  // the main class of the query
    const char* text;       // the text given to addWhereText
    const char* sql;        // what its where tree writes in SQL mode
};

inline constexpr AcceptedQueryText acceptedQueryTexts[] = {
    {"Customer", "WHERE name LIKE 'A%' AND age > 30",
     "(B.name LIKE  'A%'  AND B.age >  30 )"},
    {"Customer", "where name = 'x'",
     "(B.name =  'x' )"},
    {"Customer", "name = 'a;b'",
     "(B.name =  'a;b' )"},
    {"Customer", "name = 'O''Brien'",
     "(B.name =  'O''Brien' )"},
    {"Customer", "name = 'x -- /* y'",
     "(B.name =  'x -- /* y' )"},
    {"Customer", "name LIKE 'a!_%' ESCAPE '!'",
     "(B.name LIKE  'a!_%'  ESCAPE  '!' )"},
    {"Customer", "name NOT LIKE 'a\\%%' ESCAPE '\\'",
     "(B.name NOT  LIKE  'a\\%%'  ESCAPE  '\\' )"},
    {"Customer", "birth = {d '1999-01-31'}",
     "(B.birth =  {d '1999-01-31'} )"},
    {"Customer", "birth BETWEEN {d '1999-01-01'} AND {d '2000-02-29'}",
     "(B.birth BETWEEN  {d '1999-01-01'}  AND  {d '2000-02-29'} )"},
    {"Customer", "(1 = 1)",
     "(( 1  =  1 ))"},
    {"Customer", "age = 12.50",
     "(B.age =  12.50 )"},
    {"Customer", "name = 'x'\nAND age = 1",
     "(B.name =  'x'  \n  AND B.age =  1 )"},
    {"Customer", "NOT (city IS NULL)",
     "( NOT (B.city IS  NULL ))"},
    {"Customer", "city IS NOT NULL AND age NOT BETWEEN 1 AND 5",
     "(B.city IS  NOT  NULL  AND B.age NOT  BETWEEN  1  AND  5 )"},
    {"Customer", "age BETWEEN 1 AND 5",
     "(B.age BETWEEN  1  AND  5 )"},
    {"Customer", "age IN (1, 2)",
     "(B.age IN ( 1  ,  2 ))"},
    {"Customer", "-5 < age + 1",
     "( -  5  < B.age +  1 )"},
    {"Customer", "age * 2 - 1 >= 7 / 1",
     "(B.age *  2  -  1  >=  7  /  1 )"},
    {"Customer", "(name = 'x' OR city = 'y') AND NOT age < 3",
     "((B.name =  'x'  OR B.city =  'y' ) AND  NOT B.age <  3 )"},
    {"Customer", "Customer.age >= 3 OR Party.name <> 'x'",
     "(B.age >=  3  OR B.name <>  'x' )"},
    {"Customer", "EXISTS (SELECT a.id FROM Address a WHERE a.city = Customer.city) AND age > 1",
     "( EXISTS ( SELECT a.id FROM address a WHERE a.city = B.city) AND B.age >  1 )"},
    {"Customer", "EXISTS (SELECT b.id FROM Address b WHERE b.city = Customer.city)",
     "( EXISTS ( SELECT b.id FROM address b WHERE b.city = C.city))"},
    {"Customer", "EXISTS (SELECT * FROM Address WHERE Address.city = Customer.city)",
     "( EXISTS ( SELECT  *  FROM address B WHERE B.city = C.city))"},
    {"Customer", "age NOT IN (SELECT a.id FROM Address a WHERE a.zip = '1' ORDER BY a.id DESC)",
     "(B.age NOT  IN ( SELECT a.id FROM address a WHERE a.zip_code =  '1'  ORDER BY a.id DESC ))"},
    {"Customer", "EXISTS (SELECT o.id FROM Order o WHERE o.customer = Customer.id)",
     "( EXISTS ( SELECT o.id FROM orders o WHERE o.customer = B.id))"},
    {"Customer",
     "EXISTS (SELECT DISTINCT a.id FROM Address a WHERE EXISTS (SELECT o.id FROM Order o WHERE o.customer = a.id))",
     "( EXISTS ( SELECT  DISTINCT a.id FROM address a WHERE "
     " EXISTS ( SELECT o.id FROM orders o WHERE o.customer = a.id)))"},
    {"Order", "placed < {ts '2020-01-31 10:00:00'} AND total >= 12.50",
     "(B.placed <  {ts '2020-01-31 10:00:00'}  AND B.total >=  12.50 )"},
    {"Order", "Order.customer IS NULL OR Order.id > 3",
     "(B.customer IS  NULL  OR B.id >  3 )"},
};

}  // namespace mdtest
