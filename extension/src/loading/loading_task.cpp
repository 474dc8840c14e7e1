#include "loading/loading_task.hpp"

#include <utility>

LoadingTask::LoadingTask(std::string& description, std::function<void()>& loading_task)
    : description(std::move(description)), loading_task(std::move(loading_task)) {}

LoadingTask::LoadingTask(std::string&& description, std::function<void()>&& loading_task)
    : description(std::move(description)), loading_task(std::move(loading_task)) {}

LoadingTask::LoadingTask(const std::string& description, const std::function<void()>& loading_task)
    : description(description), loading_task(loading_task) {}

std::string& LoadingTask::get_description() { return description; }

std::function<void()>& LoadingTask::get_loading_task() { return loading_task; }
