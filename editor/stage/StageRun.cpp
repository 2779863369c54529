// The stage's run state: records, environment, drawn widgets and the running flag.
#include "stage/StageRun.h"

void StageRun::set_records(vok::StageListPtr records) {
    // A record list is never null, so every reader may walk it.
    _records = records ? std::move(records) : std::make_shared<vok::StageList>();
}

void StageRun::set_env(vok::EnvPtr env) {
    _env = env ? std::move(env) : std::make_shared<vok::Env>();
}

vok::StageObjectPtr StageRun::record_named(const std::string& name) const {
    for (const vok::StageObjectPtr& record : *_records) {
        if (record->name == name) {
            return record;
        }
    }
    return nullptr;
}

QPushButton* StageRun::widget(const std::string& name) const {
    const auto it = _widgets.find(name);
    return it == _widgets.end() ? nullptr : it->second;
}

void StageRun::forget_program() {
    _records = std::make_shared<vok::StageList>();
    _env = std::make_shared<vok::Env>();
}
