#include "data/csv.h"

using namespace Qt::StringLiterals;

namespace {

QString csvField(const CsvCell &cell) {
    QString text = cell.text;
    if (!cell.number && !text.isEmpty() && u"=+-@\t\r"_s.contains(text.front())) text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n'))
        text = u'"' + text.replace(u'"', u"\"\""_s) + u'"';
    return text;
}

}  // namespace

QByteArray csvDocument(const QList<QList<CsvCell>> &records) {
    QString text;
    for (const QList<CsvCell> &record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0) text += u',';
            text += csvField(record[i]);
        }
        text += u"\r\n"_s;
    }
    return "\xEF\xBB\xBF" + text.toUtf8();
}
