#pragma once

#include "AutoResetEvent.h"
#include "MiniBrowser.h"
#include "SearchPageReader.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

class ResultListModel;

// An online search driven through the engine's own pages in the hidden
// browser. Two worker threads wait for page loads; the owner's 200 ms timer
// (OnTimer) moves the task on whenever the browser is idle, and reads the
// first result page. Rows go into the result model on the owner's thread.
//
// Each run's request goes to its workers by value and never changes. A new
// search cancels the one running: its workers wake, see that they are stale
// and end before the new run begins. The task is taken before a worker
// starts and given back only after the worker's last wait, and "more" while
// a task runs is ignored; the owner's thread joins only workers that are done
// or cancelled, so it never waits for a worker that waits for its timer.
class SearchSession : public QObject {
    Q_OBJECT
public:
    enum Task {
        NoTask = 0,
        StartPageLoading = 1,
        FirstPageLoading = 2,
        FormFilled = 3,
        NextPageLoading = 4,
        PageRead = 5,
        ChartPageLoading = 6,
    };
    struct Request {
        QString startUrl;
        QString keyword;
        FileType fileType = FileType::Mp3;
        int pagesPerSearch = 1;
    };

    SearchSession(MiniBrowser& browser, ResultListModel& results, QObject* parent = nullptr);
    ~SearchSession() override;

    // Empties the result list and searches from the engine's start page.
    void Start(const Request& request);
    // Reads up to pagesPerSearch further pages.
    void More();
    // Loads a chart page for chartPageLoaded; false, and nothing loaded,
    // while a search or another chart holds the browser.
    bool LoadChart(const QString& address);
    // The timer tick; call every 200 ms on the owner's thread.
    void OnTimer();

    int CurrentTask() const { return m_nBrowserTask; }

signals:
    void statusChanged(const QString& text);
    void moreEnabled(bool enabled);
    // The engine's start page could not be reached.
    void noConnection();
    // The search form was sent: the keyword searched belongs in the history.
    void formSubmitted(const QString& keyword);
    // A lyrics page was read: its filtered lyrics.
    void lyricsFound(const QString& lyrics);
    // The chart page asked for is in place; the task is already back to
    // none, so whatever the page holds, the chart can be asked for again.
    void chartPageLoaded(std::shared_ptr<const HtmlDocument> page);
    // A run of page following ended.
    void pagesFinished();
    // The search, or a "more", is over: the task is back to none.
    void finished();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done = false;
    };
    using Procedure = void (SearchSession::*)(const Request&, quint64);

    void SearchThreadProc(const Request& request, quint64 generation);
    void MorePagesThreadProc(const Request& request, quint64 generation);
    void SubmitSearch();
    void ReadFirstPage();
    // Reads the loaded page into the list (or its lyrics); any thread.
    void ExtractResults(FileType fileType, quint64 generation);
    void ExtractLyrics(quint64 generation);
    void Cancel();
    // Only for workers that are done or cancelled: neither waits for this thread.
    void JoinWorkers(bool finishedOnly);
    // The run is over: the task goes back to none and the owner hears of it.
    void Finish(quint64 generation, bool pagesRead);
    void StartWorker(Procedure procedure);
    bool IsStale(quint64 generation) const { return generation != m_generation; }
    // Runs a function on the owner's thread, in order with the rest.
    void Post(quint64 generation, std::function<void()> function);
    Q_INVOKABLE void RunPosted();

    MiniBrowser& m_browser;
    ResultListModel& m_results;
    std::atomic<int> m_nBrowserTask = NoTask;
    std::atomic<quint64> m_generation = 0;
    std::atomic<bool> m_bFirstPage = true;
    // The running search's request, on the owner's thread; workers have copies.
    Request m_request;
    AutoResetEvent m_startEvent; // "the start page has loaded"
    AutoResetEvent m_nextEvent;  // "a further page has loaded"
    std::list<Worker> m_workers;
    struct Posted {
        quint64 generation;
        std::function<void()> function;
    };
    std::mutex m_postedMutex;
    std::deque<Posted> m_posted;
};
