/*
 * Turns a page into a flat, index-linked node list and derives text, links and form submissions
 * from it. Parse hands UTF-8 bytes to gumbo, HtmlTreeBuilder copies gumbo's tree into m_nodes
 * (parent and children as indices) and lists every element in document order in m_all, then
 * gumbo's output is freed and the base URL is taken from the first BASE with an href. RenderedText
 * walks a subtree with an explicit stack and feeds TextRenderer, which collapses whitespace into
 * spaces, newlines and tabs. Form state lives in two hashes under m_formLock that override the
 * parsed attributes, and SubmissionFor reads both to build the encoded form data.
 */
#include "HtmlDocument.h"

#include <QSet>
#include <QStringEncoder>

#include <gumbo.h>

namespace {

// Elements whose content a page never shows.
bool IsHidden(QStringView tag) {
    // Tags are upper case by the time they get here, so only upper-case names match; the list is
    // searched linearly.
    static const QStringList hidden = {"HEAD",     "SCRIPT",   "STYLE", "TITLE",
                                       "TEMPLATE", "NOSCRIPT", "OPTION"};
    return hidden.contains(tag);
}

// Elements that start and end on lines of their own.
bool IsBlock(const QString& tag) {
    static const QSet<QString> blocks = {
        "ADDRESS", "ARTICLE", "ASIDE", "BLOCKQUOTE", "BODY",   "CAPTION", "CENTER",  "DD",
        "DIV",     "DL",      "DT",    "FIELDSET",   "FIGURE", "FOOTER",  "FORM",    "H1",
        "H2",      "H3",      "H4",    "H5",         "H6",     "HEADER",  "HR",      "HTML",
        "LI",      "MAIN",    "NAV",   "OL",         "P",      "PRE",     "SECTION", "TABLE",
        "TBODY",   "TFOOT",   "THEAD", "TR",         "UL"};
    return blocks.contains(tag);
}

// Only these five ASCII characters count as space, so a non-breaking space is kept as a visible
// character.
bool IsSpace(QChar ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
}

// Builds the rendered text of a subtree.
class TextRenderer {
public:
    // A run of whitespace becomes at most one space, written only once the next visible character
    // arrives and never at the start of a line or after a tab; " a \n b " at a line start gives "a
    // b", with the final space left pending.
    void AddText(const QString& text) {
        for (const QChar ch : text) {
            if (IsSpace(ch)) {
                m_pendingSpace = true;
                continue;
            }
            if (m_pendingSpace && !m_out.isEmpty() && !AtLineStart() && !m_out.endsWith('\t'))
                m_out += ' ';
            m_pendingSpace = false;
            m_out += ch;
        }
    }
    // Trailing spaces go before the newline and the pending space is dropped, so the next line
    // never starts with a space; two BRs in a row leave an empty line.
    void LineBreak() {
        TrimTrailingSpace();
        m_out += '\n';
        m_pendingSpace = false;
    }
    // Breaks only when the current line has content, so nested blocks such as a P inside a DIV
    // give one newline, not two.
    void BlockEdge() {
        if (!m_out.isEmpty() && !AtLineStart())
            LineBreak();
        m_pendingSpace = false;
    }
    void CellSeparator() {
        TrimTrailingSpace();
        m_out += '\t';
        m_pendingSpace = false;
    }
    // Removes trailing spaces, newlines and tabs left by the last block edge or cell.
    QString Result() {
        TrimTrailingSpace();
        while (m_out.endsWith('\n') || m_out.endsWith('\t'))
            m_out.chop(1);
        return m_out;
    }

private:
    bool AtLineStart() const { return m_out.isEmpty() || m_out.endsWith('\n'); }
    void TrimTrailingSpace() {
        while (m_out.endsWith(' '))
            m_out.chop(1);
    }

    QString m_out;
    // Set by whitespace that has not yet been written.
    bool m_pendingSpace = false;
};

// Upper-case names of the tags gumbo knows, made once and shared by every element.
const QString& KnownTagName(GumboTag tag) {
    // Built on the first call; the table has one entry per known tag, so GUMBO_TAG_UNKNOWN itself
    // has no entry.
    static const std::vector<QString> names = [] {
        std::vector<QString> table(GUMBO_TAG_UNKNOWN);
        for (int i = 0; i < GUMBO_TAG_UNKNOWN; ++i)
            table[i] = QString::fromLatin1(gumbo_normalized_tagname(GumboTag(i))).toUpper();
        return table;
    }();
    // Precondition: tag is below GUMBO_TAG_UNKNOWN; AddElement names unknown tags itself.
    return names[tag];
}

// The length is passed because a gumbo string piece points into the parsed buffer and need not end
// in a NUL.
QString FromPiece(const char* data, size_t length) {
    return QString::fromUtf8(data, static_cast<qsizetype>(length));
}

} // namespace

// Copies gumbo's tree into the document's flat node list.
class HtmlTreeBuilder {
public:
    // Holds a reference, so the document must outlive the builder.
    explicit HtmlTreeBuilder(HtmlDocument& document) : m_document(document) {}

    // Walks with its own stack: a page nested thousands deep must not exhaust the thread's.
    void Add(const GumboNode* root, int parent) {
        // Each entry is a gumbo node and the index of the node it will hang under.
        std::vector<std::pair<const GumboNode*, int>> pending{{root, parent}};
        while (!pending.empty()) {
            const auto [node, under] = pending.back();
            pending.pop_back();
            switch (node->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                PushChildren(node->v.element, AddElement(node->v.element, under), pending);
                break;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                AddText(QString::fromUtf8(node->v.text.text), under);
                break;
            // Comment and document nodes add nothing, and nothing under them is visited.
            case GUMBO_NODE_DOCUMENT:
            case GUMBO_NODE_COMMENT:
                break;
            }
        }
    }

private:
    // The new node's index is its position before the push; a parent of -1 makes it a root that no
    // node lists as a child.
    int Append(HtmlDocument::Node node, int parent) {
        const int index = static_cast<int>(m_document.m_nodes.size());
        node.parent = parent;
        m_document.m_nodes.push_back(std::move(node));
        if (parent >= 0)
            m_document.m_nodes[parent].children.push_back(index);
        return index;
    }

    void AddText(const QString& text, int parent) {
        HtmlDocument::Node node;
        node.text = text;
        Append(std::move(node), parent);
    }

    int AddElement(const GumboElement& element, int parent) {
        HtmlDocument::Node node;
        node.isElement = true;
        // For a tag gumbo does not know, the name is cut out of the source text of the start tag
        // and upper-cased, so "<my-widget class=x>" gives "MY-WIDGET".
        if (element.tag == GUMBO_TAG_UNKNOWN) {
            GumboStringPiece original = element.original_tag;
            gumbo_tag_from_original_text(&original);
            node.tag = FromPiece(original.data, original.length).toUpper();
        } else {
            node.tag = KnownTagName(element.tag);
        }
        using Node = HtmlDocument::Node;
        node.flags = (IsBlock(node.tag) ? Node::Block : 0) |
                     (IsHidden(node.tag) ? Node::Hidden : 0) |
                     (node.tag == u"TD" || node.tag == u"TH" ? Node::Cell : 0);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            // gumbo gives attribute names in lower case already.
            node.attributes.emplace_back(QString::fromUtf8(attribute->name),
                                         QString::fromUtf8(attribute->value));
        }
        // The element is appended before its children are pushed, so its index precedes every
        // descendant's and m_all stays in document order.
        const int index = Append(std::move(node), parent);
        m_document.m_all.push_back(index);
        return index;
    }

    // Last child first, so the first one is taken next and nodes keep document order.
    static void PushChildren(const GumboElement& element, int index,
                             std::vector<std::pair<const GumboNode*, int>>& pending) {
        // Counting down with "i-- > 0" reaches index 0 without the unsigned counter wrapping.
        for (unsigned i = element.children.length; i-- > 0;)
            pending.emplace_back(static_cast<const GumboNode*>(element.children.data[i]), index);
    }

    HtmlDocument& m_document;
};

// The base URL is the page URL until Parse finds a BASE element.
HtmlDocument::HtmlDocument(const QUrl& url, const QByteArray& charset)
    : m_url(url), m_baseUrl(url), m_charset(charset) {}

std::shared_ptr<HtmlDocument> HtmlDocument::Parse(const QString& html, const QUrl& url,
                                                  const QByteArray& charset) {
    std::shared_ptr<HtmlDocument> document(new HtmlDocument(url, charset));
    // Gumbo parses UTF-8 bytes, so the decoded text is re-encoded whatever the page's own charset
    // was.
    const QByteArray utf8 = html.toUtf8();
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), utf8.size());
    // The root goes in with parent -1, so it becomes node 0.
    HtmlTreeBuilder(*document).Add(output->root, -1);
    // Every string has been copied into a QString, so nothing points into gumbo's output once it
    // is freed.
    gumbo_destroy_output(&kGumboDefaultOptions, output);

    // Only the first BASE with an href counts, and it is resolved against the page URL.
    for (const int index : document->m_all) {
        if (document->m_nodes[index].tag == u"BASE" && document->HasAttribute(index, u"href")) {
            document->m_baseUrl = url.resolved(QUrl(document->Attribute(index, u"href")));
            break;
        }
    }
    return document;
}

std::shared_ptr<HtmlDocument> HtmlDocument::Empty(const QUrl& url, const QString& title) {
    // The title is escaped so that "<b>" in it shows as text rather than becoming markup.
    return Parse("<html><head><title>" + title.toHtmlEscaped() + "</title></head></html>", url,
                 "UTF-8");
}

QString HtmlDocument::Title() const {
    for (const int index : m_all)
        if (m_nodes[index].tag == u"TITLE")
            return RenderedText(index);
    return {};
}

std::vector<HtmlElement> HtmlDocument::All() const {
    std::vector<HtmlElement> elements;
    elements.reserve(m_all.size());
    for (const int index : m_all)
        elements.emplace_back(this, index);
    return elements;
}

std::vector<HtmlElement> HtmlDocument::Links() const {
    std::vector<HtmlElement> links;
    for (const int index : m_all) {
        const QString& tag = m_nodes[index].tag;
        if ((tag == u"A" || tag == u"AREA") && HasAttribute(index, u"href"))
            links.emplace_back(this, index);
    }
    return links;
}

// Returns the first attribute of that name; an absent attribute and an empty one both give an
// empty string, which is why HasAttribute exists.
QString HtmlDocument::Attribute(int node, QStringView name) const {
    for (const auto& [key, value] : m_nodes[node].attributes)
        if (key == name)
            return value;
    return {};
}

bool HtmlDocument::HasAttribute(int node, QStringView name) const {
    for (const auto& attribute : m_nodes[node].attributes)
        if (attribute.first == name)
            return true;
    return false;
}

QUrl HtmlDocument::Resolve(const QString& address) const {
    // Surrounding whitespace is trimmed and the address resolved against the base URL, not the
    // page URL.
    return m_baseUrl.resolved(QUrl(address.trimmed()));
}

QString HtmlDocument::RenderedText(int root) const {
    TextRenderer renderer;
    // Depth-first walk; cells after the first of their row are preceded by a tab.
    std::vector<std::pair<int, bool>> stack{{root, false}}; // node, leaving
    while (!stack.empty()) {
        const auto [index, leaving] = stack.back();
        stack.pop_back();
        const Node& node = m_nodes[index];
        if (!node.isElement) {
            renderer.AddText(node.text);
            continue;
        }
        if (leaving) {
            if (node.flags & Node::Block)
                renderer.BlockEdge();
            continue;
        }
        // A hidden element drops its whole subtree unless it is the root asked for, as for TITLE
        // or a TEXTAREA value.
        if ((node.flags & Node::Hidden) && index != root)
            continue;
        // The children of a BR are not visited.
        if (node.tag == u"BR") {
            renderer.LineBreak();
            continue;
        }
        // A cell gets a tab before it unless it is the first cell among its parent's children; the
        // root never does.
        if (index != root && IsCell(index) && !IsFirstCellOfRow(index))
            renderer.CellSeparator();
        if (node.flags & Node::Block)
            renderer.BlockEdge();
        stack.emplace_back(index, true);
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.emplace_back(*child, false);
    }
    return renderer.Result();
}

bool HtmlDocument::IsCell(int node) const {
    return m_nodes[node].flags & Node::Cell;
}

bool HtmlDocument::ContainsCell(int node) const {
    // Looks at descendants only, not at the node itself.
    std::vector<int> pending(m_nodes[node].children.begin(), m_nodes[node].children.end());
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        if (IsCell(index))
            return true;
        pending.insert(pending.end(), m_nodes[index].children.begin(),
                       m_nodes[index].children.end());
    }
    return false;
}

// The first child that is a cell decides it, text and other nodes before it are ignored; a cell
// without a parent or row counts as first.
bool HtmlDocument::IsFirstCellOfRow(int cell) const {
    const int row = m_nodes[cell].parent;
    if (row < 0)
        return true;
    for (const int sibling : m_nodes[row].children)
        if (IsCell(sibling))
            return sibling == cell;
    return true;
}

// A form attribute wins when some FORM has that id; otherwise the nearest FORM ancestor; -1 when
// there is neither.
int HtmlDocument::FormOf(int node) const {
    const QString formId = Attribute(node, u"form");
    if (!formId.isEmpty()) {
        for (const int index : m_all)
            if (m_nodes[index].tag == u"FORM" && Attribute(index, u"id") == formId)
                return index;
    }
    for (int parent = m_nodes[node].parent; parent >= 0; parent = m_nodes[parent].parent)
        if (m_nodes[parent].tag == u"FORM")
            return parent;
    return -1;
}

// An edited value wins; otherwise a TEXTAREA gives its rendered text and any other control its
// value attribute.
QString HtmlDocument::Value(int node) const {
    QMutexLocker lock(&m_formLock);
    const auto changed = m_values.constFind(node);
    if (changed != m_values.constEnd())
        return *changed;
    if (m_nodes[node].tag == u"TEXTAREA")
        return RenderedText(node);
    return Attribute(node, u"value");
}

// Const because the form state is mutable; the parsed tree stays unchanged.
void HtmlDocument::SetValue(int node, const QString& value) const {
    QMutexLocker lock(&m_formLock);
    m_values.insert(node, value);
}

bool HtmlDocument::Checked(int node) const {
    QMutexLocker lock(&m_formLock);
    const auto changed = m_checked.constFind(node);
    return changed != m_checked.constEnd() ? *changed : HasAttribute(node, u"checked");
}

void HtmlDocument::SetChecked(int node, bool checked) const {
    // The attributes and the form are read before the lock is taken.
    const bool radio = Attribute(node, u"type").compare(u"radio", Qt::CaseInsensitive) == 0;
    const QString group = Attribute(node, u"name");
    const int form = FormOf(node);
    QMutexLocker lock(&m_formLock);
    // Checking a named radio clears every other radio input with the same name and the same form,
    // where "no form" (-1) is also one group; unchecking touches nothing else.
    if (radio && checked && !group.isEmpty()) {
        for (const int other : m_all) {
            if (other != node && m_nodes[other].tag == u"INPUT" &&
                Attribute(other, u"name") == group &&
                Attribute(other, u"type").compare(u"radio", Qt::CaseInsensitive) == 0 &&
                FormOf(other) == form)
                m_checked.insert(other, false);
        }
    }
    m_checked.insert(node, checked);
}

// The page's charset encodes the text, with UTF-8 when Qt has no codec of that name; space and "*"
// stay as they are, "~" is escaped, then spaces become "+", so "a b~" gives "a+b%7E".
QByteArray HtmlDocument::Encode(const QString& text) const {
    QStringEncoder encoder(m_charset.constData());
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder(text)) : text.toUtf8();
    return bytes.toPercentEncoding(" *", "~").replace(' ', '+');
}

std::optional<HtmlDocument::Submission>
HtmlDocument::SubmissionFor(const HtmlElement& submitter) const {
    const int form = FormOf(submitter.Index());
    if (form < 0)
        return std::nullopt;
    QByteArrayList pairs;
    const auto add = [&](const QString& name, const QString& value) {
        pairs << Encode(name) + '=' + Encode(value);
    };
    // Controls are taken in document order; only those with a name, without disabled and in the
    // submitter's form count.
    for (const int index : m_all) {
        const Node& node = m_nodes[index];
        const QString name = Attribute(index, u"name");
        if (name.isEmpty() || HasAttribute(index, u"disabled") || FormOf(index) != form)
            continue;
        const HtmlElement control(this, index);
        if (node.tag == u"INPUT") {
            const QString type = control.Type();
            // Of the button inputs, only the one that submits is sent.
            if (control.IsInputButton()) {
                if (index == submitter.Index())
                    add(name, Value(index));
            } else if (type == u"radio" || type == u"checkbox") {
                if (Checked(index))
                    add(name, HasAttribute(index, u"value") ? Value(index) : QStringLiteral("on"));
            } else if (type != u"file") {
                add(name, Value(index));
            }
        } else if (node.tag == u"TEXTAREA") {
            add(name, Value(index));
        } else if (node.tag == u"SELECT") {
            std::optional<int> chosen;
            // The first option with selected wins, otherwise the first option; its value
            // attribute, or failing that its text, is sent.
            for (const int option : DescendantElements(index)) {
                if (m_nodes[option].tag != u"OPTION")
                    continue;
                if (!chosen || HasAttribute(option, u"selected"))
                    chosen = option;
                if (HasAttribute(option, u"selected"))
                    break;
            }
            if (chosen)
                add(name, HasAttribute(*chosen, u"value") ? Attribute(*chosen, u"value")
                                                          : RenderedText(*chosen));
        }
    }

    // The submitter's formaction overrides the form's action; with neither, the form goes back to
    // the page URL, not the base URL.
    const QString action = submitter.Attribute(u"formaction").isEmpty()
                               ? Attribute(form, u"action")
                               : submitter.Attribute(u"formaction");
    Submission submission;
    submission.url = action.isEmpty() ? m_url : Resolve(action);
    const QByteArray data = pairs.join('&');
    // Any method other than "post", in any case, is sent as GET.
    const bool post = Attribute(form, u"method").compare(u"post", Qt::CaseInsensitive) == 0;
    submission.method = post ? "POST" : "GET";
    if (post) {
        submission.body = data;
    } else {
        // For GET the fragment is dropped and the query replaced by the data, which is already
        // percent-encoded ASCII.
        submission.url.setFragment(QString());
        submission.url.setQuery(QString::fromLatin1(data), QUrl::StrictMode);
    }
    return submission;
}

// Returns the elements below the node, not the node itself, in document order; text nodes are
// skipped.
std::vector<int> HtmlDocument::DescendantElements(int node) const {
    std::vector<int> found;
    std::vector<int> pending(m_nodes[node].children.rbegin(), m_nodes[node].children.rend());
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        if (!m_nodes[index].isElement)
            continue;
        found.push_back(index);
        pending.insert(pending.end(), m_nodes[index].children.rbegin(),
                       m_nodes[index].children.rend());
    }
    return found;
}
