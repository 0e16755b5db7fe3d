/*
 * Writes and reads separated text. For an export, csvDocument passes each cell through csvField,
 * which guards formulas and then quotes. For an import, csvSeparator guesses the separator, and a
 * CsvReader built with one hands out a record per call of next, keeping its place in _at between
 * calls.
 */
#include "data/csv.h"

using namespace Qt::StringLiterals;

namespace {

// Whether a spreadsheet could take the text for a formula: a sign after any
// spaces or tabs (which spreadsheets skip), or a leading tab or CR.
bool looksLikeFormula(const QString &text) {
    if (text.startsWith(u'\t') || text.startsWith(u'\r')) return true;
    // The first character that is not a space or tab decides: "  -5" counts as a formula, "a=b"
    // does not, nor does text that is empty or all spaces.
    for (const QChar c : text)
        if (c != u' ' && c != u'\t') return u"=+-@"_s.contains(c);
    return false;
}

QString csvField(const CsvCell &cell, QChar separator) {
    QString text = cell.text;
    // Done before quoting, so that the apostrophe lands inside the quotes: =A1,2 becomes "'=A1,2".
    if (!cell.number && looksLikeFormula(text)) text.prepend(u'\'');
    if (text.contains(separator) || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n'))
        text = u'"' + text.replace(u'"', u"\"\""_s) + u'"';
    return text;
}

}  // namespace

QByteArray csvDocument(const QList<QList<CsvCell>> &records, QChar separator) {
    QString text;
    for (const QList<CsvCell> &record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0) text += separator;
            text += csvField(record[i], separator);
        }
        text += u"\r\n"_s;
    }
    return "\xEF\xBB\xBF" + text.toUtf8();
}

QChar csvSeparator(QStringView text) {
    qsizetype commas = 0;
    qsizetype semicolons = 0;
    bool quoted = false;
    // Lines without either separator are passed over, so a title line does not decide. The count
    // ends at the first unquoted line break after a separator; a tie, or none at all, gives a
    // comma.
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;  // a doubled quote toggles twice
        else if (!quoted && (c == u'\n' || c == u'\r') && commas + semicolons > 0)
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    return semicolons > commas ? u';' : u',';
}

CsvReader::CsvReader(QStringView text, QChar separator) : _text(text), _separator(separator) {}

std::optional<QStringList> CsvReader::next() {
    const qsizetype end = _text.size();
    if (_at >= end) return std::nullopt;
    QStringList fields;
    QString field;
    // A quote opens a quoted field only as its first character; in a"b it is plain text. After a
    // closing quote this stays false, so "a"b reads as ab.
    bool fieldStart = true;
    bool quoted = false;
    while (_at < end) {
        const QChar c = _text[_at++];
        if (quoted) {
            if (c == u'"') {
                // Looks one character ahead: two quotes stand for one, while a single quote, or
                // one at the end of the text, closes the field.
                if (_at < end && _text[_at] == u'"') {
                    field += u'"';
                    ++_at;
                } else {
                    quoted = false;
                }
            } else if (c == u'\r') {
                if (_at < end && _text[_at] == u'\n') ++_at;
                field += u'\n';
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && fieldStart) {
            quoted = true;
        } else if (c == _separator) {
            fields << field;
            field.clear();
            fieldStart = true;
            continue;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is taken as one break; otherwise the LF would be read as an extra record with
            // one empty field.
            if (c == u'\r' && _at < end && _text[_at] == u'\n') ++_at;
            fields << field;
            return fields;
        } else {
            field += c;
        }
        fieldStart = false;
    }
    // Reached when the text ends without a line break. The pending field still counts, so "a,"
    // gives two fields, the second empty.
    _unclosed = quoted;
    fields << field;
    return fields;
}
