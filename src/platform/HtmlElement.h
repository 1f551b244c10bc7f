#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class HtmlDocument;

// One element of an HtmlDocument: a light handle, valid while its document lives.
class HtmlElement {
public:
    HtmlElement(const HtmlDocument* document, int node) : m_document(document), m_node(node) {}

    // Upper case, as "DIV" or "TD".
    QString TagName() const;
    // An attribute's value; empty when the element has none.
    QString Attribute(QStringView name) const;
    bool HasAttribute(QStringView name) const;
    QString Id() const { return Attribute(u"id"); }
    QString Name() const { return Attribute(u"name"); }
    QString Title() const { return Attribute(u"title"); }
    // The type of an INPUT in lower case; "text" when missing or unknown to it.
    QString Type() const;
    // Addresses resolved against the page, as a browser reports them.
    QUrl Href() const;
    QUrl Src() const;

    // The text as the page shows it: white space collapsed, line breaks at
    // <br> and at the edges of blocks, cells of a row separated by tabs.
    // Inner and outer text are the same for reading.
    QString Text() const;

    // Form controls: the current value and checked state.
    QString Value() const;
    void SetValue(const QString& value);
    bool Checked() const;
    // Checking a radio button unchecks the others of its group.
    void SetChecked(bool checked);

    bool IsTableCell() const;
    // True for a cell that holds a table of its own, as a layout cell does.
    bool ContainsTableCell() const;
    bool IsImage() const;
    bool IsLink() const;
    bool IsTextInput() const;
    bool IsOptionButton() const; // radio buttons and check boxes
    bool IsInputButton() const;  // INPUT of type submit, button, reset or image

    int Index() const { return m_node; }
    bool operator==(const HtmlElement& other) const = default;

private:
    const HtmlDocument* m_document;
    int m_node;
};
