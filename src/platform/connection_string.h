// The grammar of an ODBC connection string, read once for every place that
// reads, builds or masks one: attributes "keyword=value" separated by ";",
// a value in braces running to the "}" that is not doubled ("}}" inside
// stands for "}"), an attribute without "=" carrying no value, and the text
// ending at a NUL character, where the driver manager stops reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct NBaConnectionAttribute {
    std::string_view keyword;  // without the blanks around it
    std::string value;         // without blanks around it; braces taken off, "}}" read as "}"
    std::string_view written;  // the value as written: everything after "=" up to the ";" that ends it
    std::size_t writtenAt = 0; // position of `written` in the string
};

// The attributes in their order; attributes without "=" are left out.
std::vector<NBaConnectionAttribute> parseConnectionString(std::string_view text);

// Every form in which a driver may echo the value of the attribute, each
// also trimmed of blanks: the value as read, as written, and for a value
// written in braces its text inside them ("}}" as written and read as "}"),
// and the pieces that a driver which does not honour braces reads, the
// text up to the first ";" and the values of the further attributes that
// the ";" inside the braces start. Empty forms are left out.
std::vector<std::string> secretFormsOf(const NBaConnectionAttribute& attribute);
// The forms of a secret given on its own: as given and trimmed of blanks.
void addSecretForms(std::string_view secret, std::vector<std::string>& forms);
// The forms of the values of the credential attributes of the connection
// string (isCredentialKeyword), and the string itself.
std::vector<std::string> connectionStringSecrets(std::string_view text);

// PWD and PASSWORD, without regard to case.
bool isPasswordKeyword(std::string_view keyword) noexcept;
// The password keywords and UID, USER and USERNAME, without regard to case.
bool isCredentialKeyword(std::string_view keyword) noexcept;

// Whether a text can stand as keyword (no "=", ";", "{", "}", blank or NUL,
// not empty) or as value (no ";", "{", "}" or NUL) in a connection string
// without braces, which not every driver honours.
bool isPlainConnectionKeyword(std::string_view keyword) noexcept;
bool isPlainConnectionValue(std::string_view value) noexcept;

// One "*" per character of the secret.
std::string maskSecret(std::string_view secret);
// The connection string, read as the driver manager reads it (up to a NUL),
// with the value of every PWD or PASSWORD attribute (keyword without regard
// to case, a braced value included) written as one "*" per character;
// everything else unchanged. (foundation/trace.h declares both for the
// trace's users.)
std::string maskConnectionString(std::string_view connectString);
