// The export: reads the source database and writes the create script, the
// drop script and the problem list from the window's settings, each read at
// the moment it is used.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include "dataaccess/dataaccess.h"
#include "export/fexport.h"
#include "platform/datetime.h"
#include "platform/message_box.h"
#include "platform/utf8.h"

namespace qyx::tools {

using dataaccess::DataAccessError;
using dataaccess::FieldDef;
using dataaccess::IndexDef;
using dataaccess::Stamp;
using dataaccess::Value;

namespace {

// Ends the lines of all three files, which are opened in binary mode, so the pair is written as it
// stands on any platform.
constexpr const char* crlf = "\r\n";

// A run-time error of the writer with its Visual Basic number.
struct RuntimeError : std::runtime_error {
    RuntimeError(int n, const std::string& text) : std::runtime_error(text), number(n) {}
    int number;
};

// Cancel on the error path ends the export.
struct Aborted {};

// A setting read as a number: 13 when it is not one.
long number(const std::string& text)
{
    std::size_t from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    const std::string t = text.substr(from, to - from);
    if (t.empty()) throw RuntimeError(13, "Type mismatch");
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    // strtod must have used the whole text, so "12x" is refused, and so are "inf" and "nan", which
    // it would accept.
    if (end != t.c_str() + t.size() || !std::isfinite(value)) throw RuntimeError(13, "Type mismatch");
    // The range of a 32-bit Long, tested before rounding, so the conversion below cannot overflow.
    if (value > 2147483647.0 || value < -2147483648.0) throw RuntimeError(6, "Overflow");
    // nearbyint rounds halves to the even neighbour in the default rounding mode, so "2.5" gives 2
    // and "3.5" gives 4; lround then only converts the whole number.
    return std::lround(std::nearbyint(value));
}

// A number as the scripts write it: one blank before, one after.
std::string num(long n) { return " " + std::to_string(n) + " "; }

// Matched by exact spelling. table() skips such fields both in the CREATE TABLE and in the row
// values, which keeps the two in step.
bool isReplicationName(const std::string& name)
{
    return name == "s_Generation" || name == "s_GUID" || name == "s_Lineage";
}

// Letters, digits, "_" and "." cannot change what a script does.
bool plainName(const std::string& name)
{
    if (name.empty()) return false;
    for (unsigned char c : name) {
        // The 0x80 test keeps the bytes of multi-byte UTF-8 characters out, whatever the locale
        // tells isalnum.
        if (!(std::isalnum(c) != 0 && c < 0x80) && c != '_' && c != '.') return false;
    }
    return true;
}

std::string two(int n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

// A date by a format setting: yyyy, mm, dd, hh, nn, ss; other characters
// as they stand.
std::string formatStamp(const Stamp& s, const std::string& format)
{
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        auto at = [&](const char* token) { return format.compare(i, std::char_traits<char>::length(token), token) == 0; };
        // Months are mm and minutes nn, in lower case only. For 5 March 2024, 14:07:09, "yyyymmdd
        // hh:nn:ss" gives "20240305 14:07:09"; a lone "y" or an upper-case "MM" is copied as text.
        if (at("yyyy")) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%04d", s.year);
            out += buffer;
            i += 4;
        } else if (at("mm")) {
            out += two(s.month);
            i += 2;
        } else if (at("dd")) {
            out += two(s.day);
            i += 2;
        } else if (at("hh")) {
            out += two(s.hour);
            i += 2;
        } else if (at("nn")) {
            out += two(s.minute);
            i += 2;
        } else if (at("ss")) {
            out += two(s.second);
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

// The general date-and-time form.
std::string generalDate(const Stamp& s) { return formatStamp(s, "yyyy-mm-dd hh:nn:ss"); }

// A double: one to `places` digits after the point, rounded at the last.
std::string fixedPlaces(double value, int places)
{
    // The largest double has 309 digits before the point, so 400 bytes hold it with the 8 places
    // asked for at most.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    std::string out = buffer;
    const std::size_t point = out.find('.');
    // Zeros are taken off the end, but the first digit after the point stays: at 8 places 1.5 is
    // first "1.50000000" and then "1.5", and 2 becomes "2.0".
    if (point == std::string::npos) return out + ".0";
    while (out.size() > point + 2 && out.back() == '0') out.pop_back();
    return out;
}

// Positive values keep up to 8 places and negative ones up to 7, so 0.123456789 gives "0.12345679"
// and its negative "-0.1234568"; zero is written without a point.
std::string doubleText(double value)
{
    if (value == 0) return "0";
    if (value > 0) return fixedPlaces(value, 8);
    return "-" + fixedPlaces(-value, 7);
}

// Seven significant digits, with an exponent for larger numbers: 1234.5 stays "1234.5" while
// 12345678 becomes "1.234568E+07".
std::string plainText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.7G", value);
    return buffer;
}

std::string trimBlanks(const std::string& text)
{
    std::size_t from = 0, to = text.size();
    while (from < to && text[from] == ' ') ++from;
    while (to > from && text[to - 1] == ' ') --to;
    return text.substr(from, to - from);
}

// Two digits a byte, high half first: the bytes 0x0A 0xFF give "0AFF". They are read as unsigned,
// or a byte above 0x7F could index before the digit table.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// One export: the three files, the counters, and where the row loop is.
class Export {
public:
    explicit Export(FExport& w) : w_(w) {}

    // A step() also returns after an error the user chose to pass over, so the code behind it must
    // cope with a missing result: a failed table list leaves tables empty and the loop does
    // nothing.
    void run(dataaccess::Database& db)
    {
        header();
        std::vector<dataaccess::TableDef> tables;
        step([&] { tables = db.tables(); });
        // With no tables the size minus one would be -1, so the upper end is held at 0.
        w_.PBTableProgress.setRange(0, std::max(0, static_cast<int>(tables.size()) - 1));
        for (std::size_t i = 0; i < tables.size(); ++i) {
            w_.PBTableProgress.setValue(static_cast<int>(i));
            const dataaccess::TableDef& t = tables[i];
            // One of these flags is enough: system, hidden and attached tables get neither a
            // CREATE nor a DROP.
            if ((t.attributes & (dataaccess::dbSystemObject | dataaccess::dbHiddenObject | dataaccess::dbAttachedTable |
                                 dataaccess::dbAttachedODBC)) != 0)
                continue;
            table(db, t.name);
        }
        step([&] {
            // The closing commit covers what was counted since the last one. It does not look at
            // the counter, so it is written even right after a full interval.
            if (number(w_.TCommitAfter.text()) > 0) {
                create_ << w_.TCommitStmt.text() << crlf;
                separatorLine(create_);
            }
        });
        close();
        platform::messageBox("Export succesful.", "Ready", platform::MbOk, platform::MbIconNone, platform::IdOk);
    }

    // Stops at the first file that fails; those opened before it stay open until the caller calls
    // close(). Files of an earlier export are truncated.
    bool open(const std::string& destination, std::string& error)
    {
        for (auto [stream, name] : {std::pair{&create_, "cretbls.sql"}, {&drop_, "drptbls.sql"}, {&problems_, "vxexport.err"}}) {
            const std::string path = destination + "/" + name;
            stream->open(path, std::ios::binary | std::ios::trunc);
            if (!*stream) {
                error = "Cannot write the file '" + path + "'";
                return false;
            }
        }
        return true;
    }

    void close()
    {
        create_.close();
        drop_.close();
        problems_.close();
    }

    // Runs one step; a failure takes the error path.
    void step(const std::function<void()>& body)
    {
        // What is left of a failed step is lost, and the export goes on behind it. The Aborted
        // that errorPath throws on Cancel is none of the types caught here, so it passes through
        // nested steps up to doExport.
        try {
            body();
        } catch (const DataAccessError& e) {
            errorPath(e.number(), e.what());
        } catch (const RuntimeError& e) {
            errorPath(e.number, e.what());
        } catch (const forms::FormsError& e) {
            errorPath(e.number(), e.what());
        }
    }

private:
    // Returns when the user goes on and throws Aborted on Cancel. The error is listed before the
    // question is asked, and the files are closed before the last message, so "Export aborted" is
    // the problem list's final line.
    void errorPath(int n, const std::string& description)
    {
        const std::string message = "Error <" + std::to_string(n) + "> (" + description +
                                    ") has occured while processing " + table_ + "." + field_ + ".";
        problem(message);
        const int answer = platform::messageBox(message, "Error", platform::MbOkCancel, platform::MbIconNone, platform::IdOk);
        if (answer == platform::IdCancel) {
            problem("Export aborted");
            close();
            platform::messageBox("Export NOT succesfull.", "Abort", platform::MbOk, platform::MbIconNone, platform::IdOk);
            throw Aborted{};
        }
    }

    void problem(const std::string& line) { problems_ << line << crlf; }

    void separatorLine(std::ofstream& out) { out << w_.TStatementSeparator.text() << crlf; }

    // -1 stands for no chosen preset or an index beyond the number list, and so matches none of
    // the numbers it is compared with.
    int presetNumber() const
    {
        const int index = w_.CPreset.listIndex();
        if (index < 0 || index >= static_cast<int>(w_.presetNumbers().size())) return -1;
        return w_.presetNumbers()[static_cast<std::size_t>(index)];
    }

    // Counts one unit of work and writes the commit statement when the count reaches the setting:
    // at 3, the third call writes it and the count starts again. Zero or less turns commits off.
    // Each script passes its own counter, so the two commit independently.
    void commitStep(std::ofstream& out, long& counter)
    {
        const long interval = number(w_.TCommitAfter.text());
        if (interval <= 0) return;
        if (++counter >= interval) {
            out << w_.TCommitStmt.text() << crlf;
            separatorLine(out);
            counter = 0;
        }
    }

    void header()
    {
        const std::string cs = w_.TCommentStart.text(), ce = w_.TCommentEnd.text();
        // Without a comment start these lines could not be marked as comments, so the whole header
        // is left out, with the blank line that would end it.
        if (cs.empty()) return;
        const std::string preset = w_.CPreset.listIndex() >= 0 ? w_.CPreset.text() : std::string();
        const std::string date = platform::DateTime::GetCurrentTime().Format("%Y-%m-%d");
        for (std::ofstream* out : {&drop_, &create_}) {
            *out << cs << " Script generated by VKD Vx Database Export utility " << "1.0" << " " << ce << crlf;
            *out << cs << " Source: " << w_.TSrcDb.text() << " " << ce << crlf;
            *out << cs << " Generated on " << date << ce << crlf;
            *out << cs << " Destination specific preset: " << preset << " " << ce << crlf;
        }
        if (presetNumber() == 9) {
            auto t = [](forms::TextBox& box) { return box.text(); };
            const std::vector<std::string> parts{
                " Date: " + t(w_.TDateDataType) + " " + t(w_.TDateFormat),
                " Time: " + t(w_.TTimeDataType) + " " + t(w_.TTimeFormat),
                " Timestamp: " + t(w_.TTimestampDataType) + " " + t(w_.TTimestampFormat),
                " Float: " + t(w_.TFloatDataType) + "(" + t(w_.TPrecision) + "," + t(w_.TScale) +
                    "). Ignore: " + num(w_.CIgnoreDecimalPlaces.value()),
                " Boolean: " + t(w_.TBooleanDataType) + " " + t(w_.TTrueMap) + "/" + t(w_.TFalseMap),
                " Blob: " + t(w_.TBlobDataType),
                " Char: " + t(w_.TCharDataType),
                " VarChar: " + t(w_.TVarCharDataType) + " > " + t(w_.TMinVarCharLength),
                " Owner: " + t(w_.TTableOwner),
                " Separator: " + t(w_.TStatementSeparator),
                " Quote Char: " + t(w_.TIdentifierQuoteCharacter),
                " Commit after: " + t(w_.TCommitAfter),
                " Commit: " + t(w_.TCommitStmt),
                " Unique index names: " + num(w_.CIndexNameUnique.value()),
                " Grant " + t(w_.TPermissions) + " To " + t(w_.TToUsers),
                " Max. identifier length:  " + t(w_.TIdentifierLength),
            };
            create_ << cs << " Settings: " << ce << crlf;
            for (const std::string& part : parts) create_ << cs << "\t" << part << " " << ce << crlf;
        }
        create_ << crlf;
    }

    std::string q() const { return w_.TIdentifierQuoteCharacter.text(); }

    // A name between q's; a name of other characters than letters, digits,
    // "_" and "." between the quote (or '"' when quoting is off), the quote
    // doubled inside, and noted in the problem list.
    std::string ident(const std::string& name, const std::string& noted)
    {
        const std::string quote = q();
        if (plainName(name) && (quote.empty() || name.find(quote) == std::string::npos)) return quote + name + quote;
        const std::string mark = quote.empty() ? "\"" : quote;
        std::string out = mark;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // The mark may be longer than one character: a whole match is doubled and the rest of
            // it stepped over. With '"' as the mark, a"b becomes "a""b".
            if (name.compare(i, mark.size(), mark) == 0) {
                out += mark + mark;
                i += mark.size() - 1;
            } else {
                out += name[i];
            }
        }
        const std::string line = "Quoted identifier: " + noted;
        // insert tells whether the line is new, so a name used in several statements is listed
        // once.
        if (noted_.insert(line).second) problem(line);
        return out + mark;
    }

    std::string ownerPrefix() const
    {
        const std::string owner = w_.TTableOwner.text();
        return owner.empty() ? std::string() : q() + owner + q() + ".";
    }

    // Drops what stands before the first dot, since the owner comes from the settings:
    // "sales.orders" is written as "orders" after the owner prefix. The problem list still gets
    // the full name.
    std::string scriptName(const std::string& table)
    {
        const std::size_t dot = table.find('.');
        const std::string part = dot == std::string::npos ? table : table.substr(dot + 1);
        return ownerPrefix() + ident(part, table);
    }

    std::string textRule(long size) const
    {
        const std::string variable = w_.TVarCharDataType.text();
        // The size must be above the limit, not equal to it: with a limit of 10, size 10 keeps the
        // Char type and 11 takes the VarChar one. The limit is parsed only when a VarChar type is
        // set, so it may be blank otherwise.
        if (!variable.empty() && size > number(w_.TMinVarCharLength.text())) return variable + "(" + num(size) + ")";
        return w_.TCharDataType.text() + "(" + num(size) + ")";
    }

    std::string floatRule(const FieldDef& f) const
    {
        const std::string type = w_.TFloatDataType.text(), precision = w_.TPrecision.text(), scale = w_.TScale.text();
        if (precision.empty()) return type;
        if (scale.empty()) return type + "(" + precision + ")";
        // 255 stands for a field without its own number of places, and then the scale setting is
        // used. With precision 15, scale 4 and a field of 2 places the type ends in "(15, 2 )", or
        // in "(15,4)" when the field's places are ignored.
        const int places = f.decimalPlaces.value_or(255);
        if (places == 255 || w_.CIgnoreDecimalPlaces.value() == 1) return type + "(" + precision + "," + scale + ")";
        return type + "(" + precision + "," + num(places) + ")";
    }

    std::string dateRule(const std::string& table, const FieldDef& f)
    {
        const std::string format = f.format.value_or("");
        const std::string timestamp = w_.TTimestampDataType.text();
        if (format.empty()) {
            problem("Empty date/time format property: '" + format + "' for [" + table + "." + f.name + "]. Using " + timestamp);
            return timestamp;
        }
        // Tested in the order date, time, timestamp; if two settings hold the same format, the
        // earlier type wins.
        if (format == "yyyymmdd" || format == "yyyy-mm-dd" || format == w_.TDateFormat.text()) return w_.TDateDataType.text();
        if (format == "hh:nn:ss" || format == w_.TTimeFormat.text()) return w_.TTimeDataType.text();
        if (format == "yyyymmdd hh:nn:ss" || format == "yyyy-mm-dd hh:nn:ss" || format == w_.TTimestampFormat.text())
            return timestamp;
        problem("Unknown date/time format property: '" + format + "' for [" + table + "." + f.name + "]. Using " + timestamp);
        return timestamp;
    }

    std::string columnType(const std::string& table, const FieldDef& f)
    {
        using namespace dataaccess;
        switch (f.type) {
        case dbInteger:
        case dbLong: return "integer";
        case dbCurrency:
        case dbSingle:
        case dbDouble: return floatRule(f);
        case dbText: return textRule(f.size);
        case dbDate: return " " + dateRule(table, f);
        case dbLongBinary:
        case dbMemo: return " " + w_.TBlobDataType.text();
        case dbBoolean: return " " + w_.TBooleanDataType.text();
        // A type not listed above is still exported, as text of the field's size, and the problem
        // list says so.
        default: {
            const std::string type = textRule(f.size);
            problem("Access data type not allowed in this program version: '" + std::to_string(f.type) + "' for [" +
                    table + "." + f.name + "]. Using " + type);
            return type;
        }
        }
    }

    // Text between "'"; where batches end at a line "GO", line breaks are
    // written as CHAR(13) and CHAR(10), so no stored line can end a batch.
    std::string textValue(const std::string& raw) const
    {
        std::string doubled;
        for (char c : raw) {
            doubled += c;
            // A quote inside the text is doubled, so O'Neil becomes 'O''Neil' and does not end the
            // literal early.
            if (c == '\'') doubled += '\'';
        }
        const std::string text = trimBlanks(doubled);
        auto isGo = [](std::string s) {
            s = trimBlanks(s);
            return s.size() == 2 && (s[0] == 'G' || s[0] == 'g') && (s[1] == 'O' || s[1] == 'o');
        };
        // Either setting alone is enough, compared without regard to case and outer blanks; with
        // others, line breaks stay inside the literal as they are.
        const bool batches = isGo(w_.TCommitStmt.text()) || isGo(w_.TStatementSeparator.text());
        if (!batches || text.find_first_of("\r\n") == std::string::npos) return "'" + text + "'";
        std::string out, piece;
        // Writes the collected characters as one literal, joined with " + ". Empty pieces are left
        // out, so neighbouring breaks have no '' between them.
        auto flush = [&] {
            if (piece.empty()) return;
            if (!out.empty()) out += " + ";
            out += "'" + piece + "'";
            piece.clear();
        };
        // For a, CR, LF, b this yields 'a' + CHAR(13) + CHAR(10) + 'b'. Quotes were doubled
        // before, and a split happens only at a break, so no doubled pair is torn apart.
        for (char c : text) {
            if (c == '\r' || c == '\n') {
                flush();
                if (!out.empty()) out += " + ";
                out += c == '\r' ? "CHAR(13)" : "CHAR(10)";
            } else {
                piece += c;
            }
        }
        flush();
        return out;
    }

    // The field's own format picks which setting writes the value: a "yyyymmdd" field with
    // "dd.mm.yyyy" as the date setting gives '05.03.2024'. An empty format counts as a timestamp,
    // as in dateRule.
    std::string dateValue(const std::string& table, const FieldDef& f, const Stamp& s)
    {
        const std::string format = f.format.value_or("");
        if (format == "yyyymmdd") return "'" + formatStamp(s, w_.TDateFormat.text()) + "'";
        if (format == "hh:nn:ss") return "'" + formatStamp(s, w_.TTimeFormat.text()) + "'";
        if (format == "yyyymmdd hh:nn:ss" || format.empty()) return "'" + formatStamp(s, w_.TTimestampFormat.text()) + "'";
        problem("Unknown date/time format property: '" + format + "' for [" + table + "." + f.name + "]. Using default.");
        return "'" + generalDate(s) + "'";
    }

    std::string value(const std::string& table, const FieldDef& f, const Value& v)
    {
        using namespace dataaccess;
        // Memo comes before the null test, since its values are written as NULL in any case; the
        // list gets one line a column, at the first value that is really lost.
        if (f.type == dbMemo) {
            if (!v.isNull() && memoNoted_.insert(table + "." + f.name).second)
                problem("Memo value not exported: " + table + "." + f.name);
            return "NULL";
        }
        if (v.isNull()) return "NULL";
        auto asText = [&]() -> std::string {
            switch (v.kind) {
            case Value::Kind::Integer: return std::to_string(v.integer);
            case Value::Kind::Real: return plainText(v.real);
            case Value::Kind::Boolean: return v.boolean ? "1" : "0";
            case Value::Kind::Date: return generalDate(v.date);
            case Value::Kind::Binary: return hex(v.text);
            default: return v.text;
            }
        };
        switch (f.type) {
        case dbDate:
            if (v.kind == Value::Kind::Date) return dateValue(table, f, v.date);
            return "'" + asText() + "'";
        case dbText: return textValue(v.kind == Value::Kind::Text ? v.text : asText());
        case dbInteger:
        case dbLong:
        case dbSingle: return asText();
        case dbDouble: return v.kind == Value::Kind::Real ? doubleText(v.real) : asText();
        case dbBoolean: {
            // A value of another kind counts as true unless its text is "0", so -1 is true as
            // well.
            const bool on = v.kind == Value::Kind::Boolean ? v.boolean : asText() != "0";
            return " " + (on ? w_.TTrueMap.text() : w_.TFalseMap.text());
        }
        default:
            // Byte, currency, binary and the rest: their text, which holds no
            // quote (binary values are hexadecimal digits).
            return "'" + asText() + "'";
        }
    }

    // Writes one table: its DROP into one script; its CREATE TABLE, GRANT, rows and indexes, in
    // that order, into the other. These parts run in steps of their own, so one that fails does
    // not keep the later ones from being written.
    void table(dataaccess::Database& db, const std::string& name)
    {
        table_ = name;
        w_.TActTable.setText(name);
        // The script name comes from the listed name alone, so a table whose
        // fields cannot be read is still written under its name.
        const std::string script = scriptName(name);
        std::vector<FieldDef> fields;
        step([&] { fields = db.fields(name); });
        step([&] { create_ << "CREATE TABLE " << script << crlf << "(" << crlf; });
        step([&] { drop_ << "DROP TABLE " << script << crlf; separatorLine(drop_); });
        step([&] { commitStep(drop_, dropCounter_); });
        bool written = false;
        for (const FieldDef& f : fields) {
            if (isReplicationName(f.name)) {
                problem("Skipping system attribute: " + script + "." + f.name);
                continue;
            }
            step([&] {
                // The whole line is built before anything is written, so a column that fails
                // leaves no half line behind.
                std::string line = ident(f.name, name + "." + f.name) + " " + columnType(name, f);
                if (f.required) line += " NOT NULL";
                else if (presetNumber() == 2) line += " NULL";
                // The comma goes before a column and depends on written, not on the position, so
                // skipped or failed columns leave no stray comma.
                if (written) create_ << "," << crlf;
                create_ << line;
                written = true;
            });
        }
        step([&] { create_ << crlf << ")" << crlf; separatorLine(create_); });
        step([&] { commitStep(create_, createCounter_); });
        step([&] {
            const std::string permissions = w_.TPermissions.text(), users = w_.TToUsers.text();
            // With either setting empty there is no GRANT, but the commit step after it still
            // counts, so a table adds two to the counter before its first row.
            if (!permissions.empty() && !users.empty()) {
                create_ << "GRANT " << permissions << " ON " << script << " TO " << users << crlf;
                separatorLine(create_);
            }
        });
        step([&] { commitStep(create_, createCounter_); });
        bool anyRow = false;
        // A row ends with its separator line and the commit step, also when
        // its INSERT failed and the user chose to go on.
        auto endRow = [&] {
            step([&] { separatorLine(create_); });
            step([&] { commitStep(create_, createCounter_); });
        };
        // The inner steps deal with errors of a single row, so that reading goes on; this outer
        // one catches a failure of the reading itself.
        step([&] {
            db.readRows(
                name,
                [&](const dataaccess::Row& row) {
                    anyRow = true;
                    step([&] {
                        // The values are collected first, and the INSERT is written only when all
                        // of them converted. It names no columns, so the values must come in the
                        // order of the CREATE TABLE.
                        std::string values;
                        bool first = true;
                        for (std::size_t c = 0; c < row.size() && c < fields.size(); ++c) {
                            field_ = fields[c].name;
                            if (isReplicationName(fields[c].name)) continue;
                            // Depends on first, not on c, because the leading field may be a
                            // skipped one.
                            if (!first) values += ", ";
                            values += value(name, fields[c], row[c]);
                            first = false;
                        }
                        create_ << "INSERT INTO " << script << " VALUES (" << values << ")" << crlf;
                    });
                    endRow();
                },
                [&](std::size_t column, const DataAccessError& e) {
                    // The row's INSERT fails at the value that could not be
                    // read; the rows after it are still written.
                    anyRow = true;
                    if (column < fields.size()) field_ = fields[column].name;
                    errorPath(e.number(), e.what());
                    endRow();
                });
        });
        if (anyRow) create_ << crlf;
        std::vector<IndexDef> indexes;
        step([&] { indexes = db.indexes(name); });
        for (const IndexDef& index : indexes) {
            if (isReplicationName(index.name)) {
                problem("Skipping system index: " + script + "." + index.name);
                continue;
            }
            // Without fields the statement would have an empty column list, so such an index is
            // left out.
            if (index.fields.empty()) continue;
            step([&] {
                create_ << indexStatement(name, script, index) << crlf;
                separatorLine(create_);
            });
        }
    }

    std::string indexStatement(const std::string& table, const std::string& script, const IndexDef& index)
    {
        const long length = number(w_.TIdentifierLength.text());
        std::string indexName;
        if (index.name == "PrimaryKey") {
            // Two characters are kept free for "pk": with a length of 30 the table name gives at
            // most 28, and the whole stays within the limit.
            indexName = "pk" + cut(table, length - 2);
        } else {
            // Four characters are kept free for the running number, also when none is added. It
            // goes on across tables, so indexes of the same name get different endings; up to 9999
            // it fits the four places.
            indexName = cut(index.name, length - 4);
            if (w_.CIndexNameUnique.value() == 1) indexName += std::to_string(indexNumber_++);
        }
        std::string out = "CREATE ";
        if (index.unique) out += "UNIQUE ";
        out += " INDEX " + ownerPrefix() + ident(indexName, table + "." + indexName) + " ON " + script + "(";
        for (std::size_t i = 0; i < index.fields.size(); ++i) {
            if (i > 0) out += ", ";
            out += ident(index.fields[i], table + "." + index.fields[i]);
        }
        return out + ")";
    }

    // The first `most` characters of a name longer than that.
    static std::string cut(const std::string& name, long most)
    {
        // A length setting of 3 would ask for -1 characters of an index name; max turns that into
        // none before the cast to an unsigned type.
        return name.substr(0, platform::utf8PrefixChars(name, static_cast<std::size_t>(std::max(0L, most))));
    }

    // Not owned; the window must outlive the export.
    FExport& w_;
    std::ofstream create_, drop_, problems_;
    // Counts since the last commit in each script, and the next number for index names, which is
    // not reset between tables.
    long createCounter_ = 0, dropCounter_ = 0, indexNumber_ = 0;
    // Where the export is, for the message in errorPath; table() sets the first on entry and the
    // row loop sets the second.
    std::string table_, field_;
    // What was already reported, so that repeated statements or rows add no further lines to the
    // problem list.
    std::set<std::string> noted_, memoNoted_;
};

}  // namespace

// The outcome stays NotStarted through both early returns. The database is opened before the
// files, so a source that cannot be opened leaves the files of an earlier export untouched.
void FExport::doExport()
{
    outcome_ = Outcome::NotStarted;
    std::unique_ptr<dataaccess::Database> db;
    try {
        db = dataaccess::openDatabase(TSrcDb.text(), CUseODBC.value() == 1 ? "ODBC;" : "");
    } catch (const DataAccessError& e) {
        platform::messageBox(e.what(), "Error", platform::MbOk, platform::MbIconError, platform::IdOk);
        return;
    }
    Export run(*this);
    std::string error;
    if (!run.open(TDstPath.text(), error)) {
        // Closes the files that were opened before the one that failed.
        run.close();
        platform::messageBox(error, "Error", platform::MbOk, platform::MbIconError, platform::IdOk);
        return;
    }
    try {
        run.run(*db);
        outcome_ = Outcome::Completed;
    } catch (const Aborted&) {
        outcome_ = Outcome::Aborted;
    }
}

}  // namespace qyx::tools
