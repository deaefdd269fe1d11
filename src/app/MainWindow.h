#pragma once
// The main window: home of the record commands and the list of recordings.
// Main thread only.

#include <QMainWindow>

namespace app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace app
