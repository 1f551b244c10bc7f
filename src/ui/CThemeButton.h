#pragma once

#include "CHoverButton.h"

class CThemeApi;

// The main window's command button: the desktop style's push button in the
// matching state when the desktop has a style, else a rounded gradient face
// that glows orange under the mouse.
class CThemeButton : public CHoverButton {
    Q_OBJECT
public:
    explicit CThemeButton(const QString& text, QWidget* parent = nullptr);

    void SetThemeApi(const CThemeApi* themeApi);
    bool IsThemed() const;

protected:
    void OnDrawBackground(QPainter& painter, const ItemState& state) override;
    void OnDrawBorder(QPainter& painter, const ItemState& state) override;

private:
    void DrawGradientFace(QPainter& painter, const ItemState& state);
    void DrawThemeFace(QPainter& painter, const ItemState& state);

    const CThemeApi* m_pThemeApi = nullptr;
};
