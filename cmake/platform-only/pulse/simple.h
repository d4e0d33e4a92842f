// Stands in for the system header outside src/platform/, the only code that may use it.
#error "only src/platform/ may include <pulse/simple.h>"
