// The list of commands, called directly: what the one parser relies on.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "cli/CommandList.h"

using namespace tarvimo::cli;

namespace {

// Options before the command word are read by any command's declaration of them, so one
// name must take a value everywhere or nowhere.
TEST(CommandList, NamesAreUniqueAndAnOptionHasOneShapeEverywhere) {
    std::set<std::string> names;
    std::map<std::string, bool> takesValue;
    for (const std::unique_ptr<TCommand>& command : AllCommands()) {
        EXPECT_TRUE(names.insert(command->Name()).second) << command->Name();
        EXPECT_EQ(NewCommand(command->Name())->Name(), command->Name());
        EXPECT_FALSE(command->Help().empty()) << command->Name();
        for (const TOption& option : command->Options()) {
            const auto [known, fresh] = takesValue.emplace(option.name, !option.value.empty());
            EXPECT_EQ(known->second, !option.value.empty()) << option.name << " in " << command->Name();
        }
    }
    EXPECT_EQ(NewCommand("schedule"), nullptr);
}

}  // namespace
