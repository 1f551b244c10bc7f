/*
 * A line edit paired with a browse button for a save folder. The button opens a writable-only
 * folder chooser, and its choice replaces the edit's text. Directory() returns the trimmed text
 * after AppSettings normalization.
 */
#include "CSaveDirField.h"

#include "AppSettings.h"
#include "CFolderPicker.h"
#include "CGradientButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kEditId = 1002;
constexpr int kBrowseId = 1008;
} // namespace

CSaveDirField::CSaveDirField(QWidget* parent) : QWidget(parent) {
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kEditId));
    auto* browse = new CGradientButton(QStringLiteral("..."), this);
    browse->setObjectName(QString::number(kBrowseId));
    // Not auto-default, so Enter in the surrounding dialog does not open the chooser.
    browse->setAutoDefault(false);
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, &CSaveDirField::Choose);
    auto* layout = new QHBoxLayout(this);
    // Zero margins let the edit and button fill the grid cell like a single widget.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    layout->addWidget(browse);
}

void CSaveDirField::SetDirectory(const QString& directory) {
    m_edit->setText(directory);
}

QString CSaveDirField::Directory() const {
    // A typed folder gets its separator too: file names are appended to it directly.
    return AppSettings::NormalizeSaveDir(m_edit->text().trimmed());
}

void CSaveDirField::Choose() {
    // The chosen folder goes into the edit as given; normalization happens only when Directory()
    // is read.
    CFolderPicker::Browse(this, CFolderPicker::Media::WritableOnly,
                          [edit = m_edit](const QString& chosen) { edit->setText(chosen); });
}
