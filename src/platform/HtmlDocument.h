#pragma once

#include "HtmlElement.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

// A loaded web page as a tree of nodes, as a browser builds it (the HTML5
// parsing rules, through gumbo). The tree never changes after parsing, so
// any thread may walk it; the only state that does change, the values and
// checked states of form controls, is guarded and may be set from any thread.
class HtmlDocument {
public:
    // A form as the browser would send it.
    struct Submission {
        QUrl url;
        QByteArray method; // "GET" or "POST"
        QByteArray body;   // for POST, application/x-www-form-urlencoded
    };

    // html: the page decoded to text; url: where it came from (after
    // redirects), for resolving relative addresses; charset: the codec of the
    // page, in which forms send their values.
    static std::shared_ptr<HtmlDocument> Parse(const QString& html, const QUrl& url,
                                               const QByteArray& charset);
    // A document with nothing in it but a title, as for an error page.
    static std::shared_ptr<HtmlDocument> Empty(const QUrl& url, const QString& title);

    const QUrl& Url() const { return m_url; }
    const QByteArray& Charset() const { return m_charset; }
    QString Title() const;

    // Every element in document order (the "all" collection).
    std::vector<HtmlElement> All() const;
    // A and AREA elements with an href, in document order (the "links" collection).
    std::vector<HtmlElement> Links() const;
    int ElementCount() const { return static_cast<int>(m_all.size()); }

    // The form data set of the button's form, with the button as the submitter;
    // nothing when the button is in no form.
    std::optional<Submission> SubmissionFor(const HtmlElement& submitter) const;

private:
    friend class HtmlElement;
    friend class HtmlTreeBuilder;

    struct Node {
        enum Flag : quint8 { Block = 1, Hidden = 2, Cell = 4 };
        bool isElement = false;
        quint8 flags = 0;                                    // what the tag means for rendered text
        QString tag;                                         // upper case, elements only
        QString text;                                        // text nodes only
        std::vector<std::pair<QString, QString>> attributes; // names in lower case
        int parent = -1;
        std::vector<int> children;
    };

    HtmlDocument(const QUrl& url, const QByteArray& charset);

    const Node& NodeAt(int index) const { return m_nodes[index]; }
    QString Attribute(int node, QStringView name) const;
    bool HasAttribute(int node, QStringView name) const;
    QString RenderedText(int node) const;
    bool IsCell(int node) const;
    bool ContainsCell(int node) const;
    bool IsFirstCellOfRow(int cell) const;
    int FormOf(int node) const;
    QUrl Resolve(const QString& address) const;
    QString Value(int node) const;
    // Form state changes even in a document that is otherwise fixed.
    void SetValue(int node, const QString& value) const;
    bool Checked(int node) const;
    void SetChecked(int node, bool checked) const;
    QByteArray Encode(const QString& text) const;
    std::vector<int> DescendantElements(int node) const;

    QUrl m_url;
    QUrl m_baseUrl;
    QByteArray m_charset;
    std::vector<Node> m_nodes;
    std::vector<int> m_all;

    mutable QMutex m_formLock;
    mutable QHash<int, QString> m_values;
    mutable QHash<int, bool> m_checked;
};
