#pragma once
// The bar above the code editor that offers back a recovery copy: "「x.ovk」有上次没保存的修改"
// with the buttons "恢复" and "不要了". It replaces nothing by itself and has no default
// button, so Enter typed in the program is a line end, never an answer; it stays until a
// button is pressed. F6 brings the keyboard to it, Tab moves between its buttons and
// Escape goes back to where the keyboard was.

#include <QFrame>
#include <QPointer>
#include <QString>

class ElidedLabel;
class QPushButton;

class RecoveryBar : public QFrame {
    Q_OBJECT

public:
    // Escape and an answer give the keyboard back to `home` (the code editor) unless it
    // was elsewhere before F6.
    explicit RecoveryBar(QWidget* home, QWidget* parent = nullptr);

    // Shows the offer for the copy of `name`; `detail` (where and when) is its tip.
    void offer(const QString& name, const QString& detail);
    // Hides the bar once the offer is answered; the keyboard goes back where it was.
    void withdraw();

    QString message() const;
    QPushButton* restore_button() const { return _restore; }
    QPushButton* discard_button() const { return _discard; }

signals:
    void restore_chosen();
    void discard_chosen();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* make_button(const QString& text, const QString& description);
    void take_keyboard();
    void give_keyboard_back();

    ElidedLabel* _message = nullptr;
    QPushButton* _restore = nullptr;
    QPushButton* _discard = nullptr;
    QPointer<QWidget> _home;
    // Where the keyboard was before F6, for Escape and for after the answer.
    QPointer<QWidget> _return_to;
};
