#include "SearchSession.h"

#include "Lyrics.h"
#include "ResultListModel.h"
#include "StringTable.h"

SearchSession::SearchSession(MiniBrowser& browser, ResultListModel& results, QObject* parent)
    : QObject(parent), m_browser(browser), m_results(results) {}

SearchSession::~SearchSession() {
    Cancel();
    JoinWorkers(false);
}

void SearchSession::JoinWorkers(bool finishedOnly) {
    for (auto worker = m_workers.begin(); worker != m_workers.end();) {
        if (finishedOnly && !worker->done) {
            ++worker;
            continue;
        }
        worker->thread.join();
        worker = m_workers.erase(worker);
    }
}

void SearchSession::StartWorker(Procedure procedure) {
    JoinWorkers(true);
    Worker& worker = m_workers.emplace_back();
    worker.thread = std::thread([this, procedure, &done = worker.done, request = m_request,
                                 generation = m_generation.load()] {
        (this->*procedure)(request, generation);
        done = true;
    });
}

void SearchSession::Post(quint64 generation, std::function<void()> function) {
    // The function, and what it holds, cross under our own mutex: ownership
    // passes in a way the thread sanitizer can follow.
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back({generation, std::move(function)});
    }
    QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void SearchSession::RunPosted() {
    std::deque<Posted> posted;
    {
        std::lock_guard lock(m_postedMutex);
        posted.swap(m_posted);
    }
    // What a cancelled run sent arrives after the new run began: it is dropped.
    for (const Posted& entry : posted)
        if (!IsStale(entry.generation))
            entry.function();
}

void SearchSession::Cancel() {
    ++m_generation;
    // Waiting workers wake, find themselves stale and end.
    m_startEvent.Set();
    m_nextEvent.Set();
}

void SearchSession::Start(const Request& request) {
    Cancel();
    JoinWorkers(false);
    // No worker runs now: the events hold nothing the new run may take for its pages.
    m_startEvent.Reset();
    m_nextEvent.Reset();
    m_request = request;
    m_results.DeleteAllRows();
    // The browser is busy from the navigation on, so the timer cannot take
    // the page still shown for the start page.
    m_browser.Navigate(m_request.startUrl);
    m_nBrowserTask = StartPageLoading;
    StartWorker(&SearchSession::SearchThreadProc);
}

void SearchSession::More() {
    if (m_nBrowserTask != NoTask)
        return;
    // Taken before the worker starts, so a second click finds the task busy.
    m_nBrowserTask = PageRead;
    StartWorker(&SearchSession::MorePagesThreadProc);
}

bool SearchSession::LoadChart(const QString& address) {
    int idle = NoTask;
    if (!m_nBrowserTask.compare_exchange_strong(idle, ChartPageLoading))
        return false;
    // The browser is busy from here on, so the next tick cannot take the page
    // still shown for the chart.
    m_browser.Navigate(address);
    return true;
}

void SearchSession::SearchThreadProc(const Request& request, quint64 generation) {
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
    SearchPageReader::FillSearchForm(*page, request.keyword);
    SearchPageReader::CheckFileTypeRadio(*page, request.fileType);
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
    case ChartPageLoading:
        m_nBrowserTask = NoTask;
        emit chartPageLoaded(m_browser.Document());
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
    emit formSubmitted(m_request.keyword);
}

void SearchSession::ReadFirstPage() {
    m_nBrowserTask = PageRead;
    emit statusChanged(Res::LoadResString(Res::IDS_IMPORTING_RESULTS));
    ExtractResults(m_request.fileType, m_generation);
    m_bFirstPage = true;
    if (m_request.fileType == FileType::Lyrics)
        Finish(m_generation, false);
    else
        StartWorker(&SearchSession::MorePagesThreadProc);
}

void SearchSession::ExtractResults(FileType fileType, quint64 generation) {
    if (fileType == FileType::Lyrics) {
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
    std::optional<QString> block = Lyrics::FindBlock(*m_browser.Document());
    // Moved, not shared: the text's only owner crosses to the owner's thread.
    if (block)
        Post(generation, [this, lyrics = std::move(*block)] {
            emit lyricsFound(Lyrics::FilterLyricLines(lyrics));
        });
}

void SearchSession::Finish(quint64 generation, bool pagesRead) {
    const bool more = !SearchPageReader::NextPageLink(*m_browser.Document()).isEmpty();
    m_nBrowserTask = NoTask;
    Post(generation, [this, more, pagesRead] {
        emit moreEnabled(more);
        emit statusChanged(QString());
        if (pagesRead)
            emit pagesFinished();
        emit finished();
    });
}

void SearchSession::MorePagesThreadProc(const Request& request, quint64 generation) {
    int pages = request.pagesPerSearch;
    if (m_bFirstPage.exchange(false))
        --pages;
    if (request.fileType == FileType::Lyrics)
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
        ExtractResults(request.fileType, generation);
    }
    if (IsStale(generation))
        return;
    Finish(generation, true);
}
