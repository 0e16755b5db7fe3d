/*
 * Turns the JSON seed file into the sandbox's starting data and writes small PDF receipts.
 * loadSeed parses the file, then resolveRelativeDates walks the tree in place and offers each
 * string value to relativeDate, which converts only texts that fit its pattern. One `now` is
 * handed down throughout, so the dates stay consistent with each other. receiptPdf is independent
 * of this and assembles its document byte by byte.
 */
#include "seed.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

QString isoDateTime(const QDateTime &moment) {
    return moment.toUTC().toString(Qt::ISODate);
}

std::optional<QString> relativeDate(const QString &text, const QDateTime &now) {
    // The anchors keep ordinary texts such as "now playing" untouched. Group 2 holds the whole run
    // of offsets, which `step` then takes apart.
    static const QRegularExpression whole(QStringLiteral("^(now|today)((?:[+-]\\d+[dhm])*)$"));
    static const QRegularExpression step(QStringLiteral("([+-])(\\d+)([dhm])"));
    const QRegularExpressionMatch match = whole.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QDateTime moment = now.toUTC();
    for (auto it = step.globalMatch(match.captured(2)); it.hasNext();) {
        const QRegularExpressionMatch offset = it.next();
        // Offsets apply from left to right: "now+3d-90m" at 2025-03-01 09:00 UTC goes to 03-04
        // 09:00, then back 5400 s to 07:30.
        const qint64 amount = offset.captured(2).toLongLong() * (offset.captured(1) == u"-" ? -1 : 1);
        const QChar unit = offset.captured(3).at(0);
        if (unit == u'd') moment = moment.addDays(amount);
        else if (unit == u'h') moment = moment.addSecs(amount * 3600);
        else moment = moment.addSecs(amount * 60);
    }
    // The time of day is dropped only after the offsets, so "today+20h" at 09:00 UTC gives
    // tomorrow's date.
    if (match.captured(1) == u"today") return moment.date().toString(Qt::ISODate);
    return isoDateTime(moment);
}

void resolveRelativeDates(Json &value, const QDateTime &now) {
    if (value.is_string()) {
        if (const auto date = relativeDate(QString::fromStdString(value.get<std::string>()), now))
            value = date->toStdString();
    } else if (value.is_structured()) {
        // Iterating an object visits its values, so member names are never rewritten.
        for (Json &member : value) resolveRelativeDates(member, now);
    }
}

std::optional<Json> loadSeed(const QString &file, const QDateTime &now, QString *error) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the seed file %1: %2").arg(file, in.errorString());
        return std::nullopt;
    }
    // The false turns parse exceptions off; malformed text comes back as a discarded value, tested
    // next.
    Json seed = Json::parse(in.readAll().toStdString(), nullptr, false);
    if (seed.is_discarded() || !seed.is_object()) {
        *error = QStringLiteral("The seed file %1 is not a JSON object.").arg(file);
        return std::nullopt;
    }
    resolveRelativeDates(seed, now);
    return seed;
}

QByteArray receiptPdf(const QStringList &lines) {
    // Page content: one line of 12-point Helvetica per entry, top to bottom.
    QByteArray content = "BT /F1 12 Tf 72 760 Td 16 TL\n";
    for (const QString &line : lines) {
        QByteArray escaped;
        for (const char c : line.toLatin1()) {
            // Parentheses delimit a PDF string and the backslash escapes, so "Fee (May)" is
            // written as "Fee \(May\)".
            if (c == '(' || c == ')' || c == '\\') escaped += '\\';
            escaped += c;
        }
        content += "(" + escaped + ") Tj T*\n";
    }
    content += "ET\n";

    // Position sets the object number: the first entry is object 1, and references such as "4 0 R"
    // rely on this order. Length counts the content bytes alone, without the stream keywords.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Recorded before the object is appended, so it points at its "N 0 obj" line; the first is
        // 9, the header's length.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes the free entry for object 0, so five objects give 6.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Entries have a fixed width of 20 bytes, which the zero padding and the space before the line
    // feed preserve.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
