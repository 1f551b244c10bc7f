/*
 * Wraps one node of an HtmlDocument by its index and forwards every query and form change to that
 * document, which holds all the state; the handle itself keeps only the pointer and the index. The
 * Is… predicates build on top of that, matching the upper-case tag name and the normalised Type()
 * against fixed lists.
 */
#include "HtmlElement.h"

#include "HtmlDocument.h"

namespace {
// Compares exactly, letter case included, so callers pass values that are already normalised:
// TagName() is upper case and Type() is lower case.
bool IsOneOf(const QString& value, std::initializer_list<QStringView> candidates) {
    for (const QStringView candidate : candidates)
        if (value == candidate)
            return true;
    return false;
}
} // namespace

QString HtmlElement::TagName() const {
    return m_document->NodeAt(m_node).tag;
}

QString HtmlElement::Attribute(QStringView name) const {
    return m_document->Attribute(m_node, name);
}

bool HtmlElement::HasAttribute(QStringView name) const {
    return m_document->HasAttribute(m_node, name);
}

QString HtmlElement::Type() const {
    static const QStringList known = {"text",   "password", "hidden", "radio", "checkbox",
                                      "submit", "button",   "reset",  "image", "file",
                                      "search", "email",    "url",    "tel",   "number"};
    // The value is trimmed and lower-cased first, so " Email " matches "email". A value outside
    // the list, such as "date", or a missing attribute gives "text", which IsTextInput() then
    // counts as a text field.
    const QString type = Attribute(u"type").trimmed().toLower();
    return known.contains(type) ? type : QStringLiteral("text");
}

QUrl HtmlElement::Href() const {
    return m_document->Resolve(Attribute(u"href"));
}

QUrl HtmlElement::Src() const {
    return m_document->Resolve(Attribute(u"src"));
}

QString HtmlElement::Text() const {
    return m_document->RenderedText(m_node);
}

QString HtmlElement::Value() const {
    return m_document->Value(m_node);
}

void HtmlElement::SetValue(const QString& value) {
    m_document->SetValue(m_node, value);
}

bool HtmlElement::Checked() const {
    return m_document->Checked(m_node);
}

void HtmlElement::SetChecked(bool checked) {
    m_document->SetChecked(m_node, checked);
}

bool HtmlElement::IsTableCell() const {
    return m_document->IsCell(m_node);
}

bool HtmlElement::ContainsTableCell() const {
    return m_document->ContainsCell(m_node);
}

bool HtmlElement::IsImage() const {
    return TagName() == u"IMG";
}

bool HtmlElement::IsLink() const {
    // An A or AREA without an href is not a link, while an href that is present but empty still
    // makes one.
    return IsOneOf(TagName(), {u"A", u"AREA"}) && HasAttribute(u"href");
}

bool HtmlElement::IsTextInput() const {
    return TagName() == u"INPUT" &&
           IsOneOf(Type(), {u"text", u"password", u"search", u"email", u"url", u"tel", u"number"});
}

bool HtmlElement::IsOptionButton() const {
    return TagName() == u"INPUT" && IsOneOf(Type(), {u"radio", u"checkbox"});
}

bool HtmlElement::IsInputButton() const {
    return TagName() == u"INPUT" && IsOneOf(Type(), {u"submit", u"button", u"reset", u"image"});
}
