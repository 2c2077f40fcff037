#include <string>
#include <vector>

#include "app/setup.hpp"

int main(int argc, char** argv) { pelk::run_app(std::vector<std::string>(argv, argv + argc)); }
