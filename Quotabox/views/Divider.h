#pragma once

#include <QWidget>

// A one-pixel horizontal separator in a faint text colour.
class Divider : public QWidget {
  Q_OBJECT

 public:
  explicit Divider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
