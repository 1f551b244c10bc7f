/*
 * Runs one search of the configured engine without a window. It first checks the type, page count
 * and keyword, then drives a SearchSession on the QCoreApplication event loop. A 50 ms timer calls
 * the session's OnTimer, and finished quits the loop. The noConnection and lyricsFound signals
 * write to the error and output streams as they arrive. Result rows are printed only after the
 * loop returns, as seven tab-separated fields each.
 */
#include "CommandLineSearch.h"

#include "MiniBrowser.h"
#include "ResultListModel.h"
#include "SearchSession.h"
#include "StringTable.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// How often the session is moved on; the window does it every 200 ms.
constexpr int kTickMs = 50;
// Inclusive bounds: 1 and 10 pass, while 0 and 11 are refused.
constexpr int kMinPages = 1, kMaxPages = 10;

// A field of a tab-separated line: no tabs or line breaks inside.
QString Field(QString text) {
    return text.replace('\t', ' ').replace('\r', ' ').replace('\n', ' ');
}
} // namespace

CommandLineSearch::CommandLineSearch(const AppSettings& settings, FILE* out, FILE* err)
    : m_settings(settings), m_out(out), m_err(err) {}

std::optional<FileType> CommandLineSearch::fileTypeOf(const QString& name) {
    static const QList<std::pair<QString, FileType>> names = {
        {"mp3", FileType::Mp3},       {"rm", FileType::Rm},        {"wma", FileType::Wma},
        {"lyrics", FileType::Lyrics}, {"all", FileType::AllMusic},
    };
    // Matching is case-blind through toLower, so "MP3" gives Mp3 and an unknown name such as "ogg"
    // gives nullopt.
    const QString wanted = name.isEmpty() ? QStringLiteral("mp3") : name.toLower();
    for (const auto& [typeName, type] : names)
        if (typeName == wanted)
            return type;
    return std::nullopt;
}

void CommandLineSearch::printRow(const QStringList& fields) {
    QStringList cleaned;
    for (const QString& field : fields)
        cleaned << Field(field);
    std::fprintf(m_out, "%s\n", cleaned.join('\t').toUtf8().constData());
}

int CommandLineSearch::run(const Request& request) {
    const std::optional<FileType> fileType = fileTypeOf(request.type);
    if (!fileType) {
        std::fprintf(m_err, "melodex: --type must be mp3, rm, wma, lyrics or all\n");
        return 1;
    }
    // An empty --pages takes the setting, which is range-checked as well. Text such as "3x" fails
    // toInt, which leaves pagesOk false.
    bool pagesOk = request.pages.isEmpty();
    const int pages = pagesOk ? m_settings.nSearchPages : request.pages.toInt(&pagesOk);
    if (!pagesOk || pages < kMinPages || pages > kMaxPages) {
        std::fprintf(m_err, "melodex: --pages must be a number from 1 to 10\n");
        return 1;
    }
    if (request.keyword.isEmpty()) {
        std::fprintf(m_err, "melodex: --search needs a keyword\n");
        return 1;
    }

    MiniBrowser browser;
    browser.SetProxy(m_settings.SearchProxy());
    ResultListModel results(false);
    SearchSession session(browser, results);
    // Set by the noConnection handler. Rows found before it are still printed, but the exit status
    // is 2.
    int status = 0;
    QObject::connect(&session, &SearchSession::noConnection, [&] {
        std::fprintf(m_err, "melodex: %s (%s)\n",
                     qPrintable(Res::LoadResString(Res::IDS_NO_CONNECTION)),
                     qPrintable(m_settings.strSearchUrl));
        status = 2;
    });
    QObject::connect(&session, &SearchSession::lyricsFound, [&](const QString& lyrics) {
        std::fprintf(m_out, "%s\n", QString(lyrics).remove('\r').trimmed().toUtf8().constData());
    });
    // Queued, so a finished signal emitted before exec starts still ends the loop once the loop
    // runs.
    QObject::connect(&session, &SearchSession::finished, &session, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &session, &SearchSession::OnTimer);
    ticks.start(kTickMs);
    // Started only after every connection is made, so no signal from the session is missed.
    session.Start({m_settings.strSearchUrl, request.keyword, *fileType, pages});
    // The application's own loop is this mode's main loop.
    QCoreApplication::exec();

    // The sixth field is the job's speed level as a number rather than a column text.
    for (int row = 0; row < results.rowCount(); ++row)
        printRow({results.Text(row, ResultListModel::TitleColumn),
                  results.Text(row, ResultListModel::ArtistColumn),
                  results.Text(row, ResultListModel::AlbumColumn),
                  results.Text(row, ResultListModel::SizeColumn),
                  results.Text(row, ResultListModel::TypeColumn),
                  QString::number(results.Job(row)->nSpeedLevel),
                  results.Text(row, ResultListModel::AddressColumn)});
    std::fflush(m_out);
    return status;
}
