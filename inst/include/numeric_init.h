#include "tolvar/numeric_init.h" /* its old name, kept for the packages that include it */
