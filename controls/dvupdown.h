// The spinner beside a numeric edit: two arrow buttons (and the Up and Down keys in the edit)
// step the edit's value by one within Min..Max. Position reads the edit's value held within the
// range.
#pragma once

#include <QWidget>

class QToolButton;
class TdvNumEdit;

class TdvUpDown : public QWidget
{
    Q_OBJECT

public:
    explicit TdvUpDown(QWidget *parent = nullptr);

    void SetAssociate(TdvNumEdit *edit);
    TdvNumEdit *Associate() const { return m_edit; }

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    void SetRange(int min, int max);
    void SetMin(int min) { SetRange(min, qMax(min, m_max)); }
    void SetMax(int max) { SetRange(qMin(m_min, max), max); }

    int Position() const;
    void SetPosition(int position);
    // One step up (+1) or down (-1).
    void Step(int delta);

    QToolButton *UpButton() const { return m_up; }
    QToolButton *DownButton() const { return m_down; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TdvNumEdit *m_edit = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    int m_min = 0;
    int m_max = 100;
};
