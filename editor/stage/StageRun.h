#pragma once
// The stage's run state: the object records and the environment of the last run (or of
// the run now going), the widgets drawn for the objects by name, and whether a program or
// a click body runs. The view draws from it; the run controller, the body runner and the
// animator read and change it. Window thread only; the records under the stage lock.

#include <map>
#include <memory>
#include <string>

#include "vok.h"

class QPushButton;

class StageRun {
public:
    const vok::StageListPtr& records() const { return _records; }
    void set_records(vok::StageListPtr records);
    const vok::EnvPtr& env() const { return _env; }
    void set_env(vok::EnvPtr env);
    // The first record named `name`, or null.
    vok::StageObjectPtr record_named(const std::string& name) const;

    bool running() const { return _running; }
    void set_running(bool running) { _running = running; }

    // The widgets of the objects the last redraw showed, by name.
    const std::map<std::string, QPushButton*>& widgets() const { return _widgets; }
    // The drawn widget of `name`, or null.
    QPushButton* widget(const std::string& name) const;
    bool drawn(const std::string& name) const { return _widgets.count(name) != 0; }
    void set_widget(const std::string& name, QPushButton* widget) { _widgets[name] = widget; }
    void forget_widgets() { _widgets.clear(); }

    // Another program took the editor: no record or environment of its predecessor is kept.
    void forget_program();

private:
    vok::StageListPtr _records = std::make_shared<vok::StageList>();
    vok::EnvPtr _env = std::make_shared<vok::Env>();
    std::map<std::string, QPushButton*> _widgets;
    bool _running = false;
};
