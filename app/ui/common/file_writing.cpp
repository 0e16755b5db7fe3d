/*
 * Asks for a destination, builds the content only once one is chosen, and writes it on a pooled
 * thread through a temporary file. saveCsvFile builds on saveDocumentFile, turning the chosen name
 * filter into a separator. Both end in writeWholeFile, which throws when the worker reports
 * failure.
 */
#include "ui/common/file_writing.h"

#include "ui/common/desktop_services.h"

#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace {

// Runs on the worker; exceptions stay on the user-interface thread.
bool writeOnWorker(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The content is flushed and checked before the rename: a short write
    // while flushing (a full disk, a size limit) does not make commit() fail,
    // and would put a truncated file in place of the earlier one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QCoro::Task<> writeWholeFile(QString path, QByteArray bytes) {
    const bool written = co_await QtConcurrent::run(writeOnWorker, path, bytes);
    if (!written) throw std::runtime_error("file not written");
}

QStringList csvFileFormats() {
    return {QObject::tr("CSV, comma-separated (*.csv)"), QObject::tr("CSV, semicolon-separated (*.csv)")};
}

// Both filters share the pattern *.csv, so the whole translated text is compared; a filter
// matching neither, such as an empty one, gets `fallback`.
QChar csvFormatSeparator(const QString &format, QChar fallback) {
    const QStringList formats = csvFileFormats();
    if (format == formats[0]) return u',';
    if (format == formats[1]) return u';';
    return fallback;
}

// Where the decimal point is a comma, as in 1,5, a comma between columns would clash with the
// numbers, so a semicolon is proposed.
QChar defaultCsvSeparator(const QLocale &locale) { return locale.decimalPoint() == QStringLiteral(",") ? u';' : u','; }

QCoro::Task<bool> saveDocumentFile(QWidget *parent, QString caption, QString name, QStringList formats,
                                   QString selected, std::function<QByteArray(const QString &format)> document) {
    QPointer<QWidget> shown(parent);
    const std::optional<desktop::SaveChoice> choice =
        co_await desktop::saveFileAs(parent, std::move(caption), std::move(name), formats, selected);
    // A cancelled dialog and a parent destroyed while it was open both end in false, before
    // `document` is called; a failed write throws instead.
    if (!shown || !choice) co_return false;
    co_await writeWholeFile(choice->path, document(choice->filter));
    co_return true;
}

QCoro::Task<bool> saveCsvFile(QWidget *parent, QString caption, QString name,
                              std::function<QByteArray(QChar separator)> document) {
    const QChar proposed = defaultCsvSeparator(QLocale::system());
    const QStringList formats = csvFileFormats();
    // The index follows the order of csvFileFormats(): 1 is the semicolon filter, 0 the comma one.
    co_return co_await saveDocumentFile(parent, std::move(caption), std::move(name), formats,
                                        formats[proposed == u';' ? 1 : 0],
                                        [proposed, document = std::move(document)](const QString &format) {
                                            return document(csvFormatSeparator(format, proposed));
                                        });
}
