#include "SearchSession.h"

#include "Lyrics.h"
#include "ResultListModel.h"
#include "StringTable.h"

SearchSession::SearchSession(MiniBrowser& browser, ResultListModel& results, QObject* parent)
    : QObject(parent), m_browser(browser), m_results(results) {}

SearchSession::~SearchSession() {
    Cancel();
    JoinWorkers();
}

void SearchSession::JoinWorkers() {
    // Workers never wait for this thread, so this ends quickly: they are
    // finished, stale, or between two steps of their own.
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void SearchSession::StartWorker(void (SearchSession::*procedure)(quint64), quint64 generation) {
    JoinWorkers();
    m_workers.emplace_back(procedure, this, generation);
}

void SearchSession::Post(quint64 generation, std::function<void()> function) {
    // What a cancelled run sends arrives after the new run began: it is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, generation, function = std::move(function)] {
            if (!IsStale(generation))
                function();
        },
        Qt::QueuedConnection);
}

void SearchSession::Cancel() {
    ++m_generation;
    // Waiting workers wake, find themselves stale and end.
    m_startEvent.Set();
    m_nextEvent.Set();
}

void SearchSession::Start(const QString& startUrl, const QString& keyword, int fileType,
                          int pagesPerSearch) {
    Cancel();
    m_nBrowserTask = NoTask;
    m_keyword = keyword;
    m_nFileType = fileType;
    m_nPagesPerSearch = pagesPerSearch;
    m_startUrl = startUrl;
    m_results.DeleteAllRows();
    StartWorker(&SearchSession::SearchThreadProc, m_generation);
}

void SearchSession::More() {
    if (m_nBrowserTask != NoTask)
        return;
    StartWorker(&SearchSession::MorePagesThreadProc, m_generation);
}

void SearchSession::SearchThreadProc(quint64 generation) {
    m_startEvent.Reset();
    // A cancel before the reset would otherwise be lost, and the wait endless.
    if (IsStale(generation))
        return;
    m_browser.Navigate(m_startUrl);
    m_nBrowserTask = StartPageLoading;
    m_startEvent.Wait();
    if (IsStale(generation))
        return;
    const QString location = m_browser.LocationName();
    if (location.isEmpty() || location == Res::LoadResString(Res::IDS_SERVER_NOT_FOUND)) {
        m_nBrowserTask = NoTask;
        Post(generation, [this] {
            emit statusChanged(QString());
            emit noConnection();
            emit finished();
        });
        return;
    }
    const auto page = m_browser.Document();
    SearchPageReader::FillSearchForm(*page, m_keyword);
    SearchPageReader::CheckFileTypeRadio(*page, m_nFileType);
    m_nBrowserTask = FormFilled;
}

void SearchSession::OnTimer() {
    if (m_nBrowserTask == NoTask || m_browser.IsBusy())
        return;
    switch (m_nBrowserTask) {
    case StartPageLoading:
        m_startEvent.Set();
        break;
    case FormFilled:
        SubmitSearch();
        break;
    case FirstPageLoading:
        ReadFirstPage();
        break;
    case NextPageLoading:
        m_nextEvent.Set();
        break;
    default:
        break;
    }
}

void SearchSession::SubmitSearch() {
    m_nBrowserTask = FirstPageLoading;
    // Without the button the page stays as it is and is read as the first result page.
    if (const auto button = SearchPageReader::SubmitButton(*m_browser.Document()))
        m_browser.Click(*button);
    emit formSubmitted();
}

void SearchSession::ReadFirstPage() {
    m_nBrowserTask = PageRead;
    emit statusChanged(Res::LoadResString(Res::IDS_IMPORTING_RESULTS));
    ExtractResults(m_generation);
    m_bFirstPage = true;
    if (m_nFileType != kLyricsType)
        StartWorker(&SearchSession::MorePagesThreadProc, m_generation);
}

void SearchSession::ExtractResults(quint64 generation) {
    if (m_nFileType == kLyricsType) {
        ExtractLyrics(generation);
        return;
    }
    const std::vector<SearchPageReader::ResultRow> rows =
        SearchPageReader::ExtractResults(*m_browser.Document());
    Post(generation, [this, rows] {
        for (const SearchPageReader::ResultRow& row : rows)
            m_results.AppendResult(row);
    });
}

void SearchSession::ExtractLyrics(quint64 generation) {
    const auto page = m_browser.Document();
    const bool more = !SearchPageReader::NextPageLink(*page).isEmpty();
    m_nBrowserTask = NoTask;
    const std::optional<QString> block = Lyrics::FindBlock(*page);
    Post(generation, [this, more, block] {
        emit moreEnabled(more);
        emit statusChanged(QString());
        if (block)
            emit lyricsFound(Lyrics::FilterLyricLines(*block));
        emit finished();
    });
}

void SearchSession::MorePagesThreadProc(quint64 generation) {
    int pages = m_nPagesPerSearch;
    if (m_bFirstPage.exchange(false))
        --pages;
    if (m_nFileType == kLyricsType)
        pages = std::min(pages, 1);
    for (; pages > 0; --pages) {
        const QString address = SearchPageReader::NextPageLink(*m_browser.Document());
        if (address.isEmpty())
            break;
        m_nextEvent.Reset();
        if (IsStale(generation))
            return;
        // The browser is busy from the navigation on, so the timer cannot
        // take the page still shown for the one being loaded.
        m_browser.Navigate(address);
        m_nBrowserTask = NextPageLoading;
        m_nextEvent.Wait();
        if (IsStale(generation))
            return;
        m_nBrowserTask = PageRead;
        ExtractResults(generation);
    }
    if (IsStale(generation))
        return;
    const bool more = !SearchPageReader::NextPageLink(*m_browser.Document()).isEmpty();
    m_nBrowserTask = NoTask;
    Post(generation, [this, more] {
        emit moreEnabled(more);
        emit statusChanged(QString());
        emit pagesFinished();
        emit finished();
    });
}
