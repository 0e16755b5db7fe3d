#pragma once
// Reading the sandbox's request log (one JSON object per answered request)
// in tests: each answer as "METHOD path status", in the order they went out.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

inline QStringList requestLogLines(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.isEmpty()) continue;  // the last line may still be being written
        lines << entry.value(QLatin1String("method")).toString() + u' ' + entry.value(QLatin1String("path")).toString() +
                     u' ' + QString::number(entry.value(QLatin1String("status")).toInt());
    }
    return lines;
}
