#pragma once

#include <functional>
#include <string>

// One piece of work that the loading screen runs on its worker thread, with the
// text it shows meanwhile. The work must not be empty.
class LoadingTask {
public:
    // Moves both in; the arguments are left empty.
    LoadingTask(std::string& description, std::function<void()>& loading_task);
    LoadingTask(std::string&& description, std::function<void()>&& loading_task);
    // Copies both.
    LoadingTask(const std::string& description, const std::function<void()>& loading_task);

    // The loading screen moves the description out before it runs the work.
    std::string& get_description();
    std::function<void()>& get_loading_task();

private:
    std::string description;
    std::function<void()> loading_task;
};
