// The main window's status bar: panels of fixed width and alignment (the last one takes the
// rest of the bar), or one simple text. With AutoHint on, the hints of menu items and tool
// buttons (their status tips) appear in the last panel, or as the simple text when the simple
// panel shows or there is no panel; they never overwrite another panel.
#pragma once

#include <QList>
#include <QPointer>
#include <QStatusBar>

#include <functional>

class QLabel;

class TdvStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit TdvStatusBar(QWidget *parent = nullptr);

    int AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft);
    int PanelCount() const { return int(m_panels.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString &text);
    int PanelWidth(int index) const;

    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool on);
    QString SimpleText() const;
    void SetSimpleText(const QString &text);

    bool AutoHint = true;
    // The panel that receives the hints; -1 (the default) is the last panel.
    void SetAutoHintPanel(int index) { m_hintPanel = index; }
    // When set, the handler takes every hint and the bar shows none itself.
    std::function<void(const QString &hint)> OnHint;

    // Shows a hint as the bar's hint display does; returns whether the bar took it.
    bool ShowHint(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void watchWindow();

    QList<QLabel *> m_panels;
    QLabel *m_simple = nullptr;
    bool m_simplePanel = false;
    int m_hintPanel = -1;
    QPointer<QObject> m_watched;
};
