/*
 * Lets tests check the order of navigation calls across pages. Pages given the same journal append
 * to one list, each entry prefixed with its page's name, so the list shows how their calls
 * interleave.
 */
#pragma once

#include "app/windows/BaseViewController.h"

#include <string>
#include <vector>

namespace testsupport {

// A page of the base class that records what navigation asks of it.
class RecordingPage final : public app::BaseViewController {
public:
    // The base is initialized first, so |name| is still intact for name + "View" before it is
    // moved.
    RecordingPage(
        std::string name,
        std::shared_ptr<std::vector<std::string>> journal,
        std::shared_ptr<app::IUIUtility> uiUtility = nullptr)
        : BaseViewController(nullptr, std::move(uiUtility), nullptr, name + "View"), name_(std::move(name)),
          journal_(std::move(journal)) {}

    void onNavigatedFrom() override { journal_->push_back(name_ + ".from"); }
    void onNavigatedTo(const app::NavParams &params) override {
        BaseViewController::onNavigatedTo(params);
        std::string text = name_ + ".to(";
        for (const auto &p : params) {
            // Only PreSessionNavParam adds its value: page "a" gives "a.to(n=v;)" for it and
            // "a.to(n;)" for another kind, n being navParamName().
            const auto *url = std::get_if<app::PreSessionNavParam>(&p);
            text += std::string(app::navParamName(p)) + (url != nullptr ? "=" + url->Value : std::string()) + ";";
        }
        journal_->push_back(text + ")");
    }
    void updateLocalization(const std::string &code) override { journal_->push_back(name_ + ".lang(" + code + ")"); }
    void hideLoadingPage() override {
        journal_->push_back(name_ + ".hideLoading");
        BaseViewController::hideLoadingPage();
    }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> journal_;
};

} // namespace testsupport
