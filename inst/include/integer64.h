#include "tolvar/integer64.h" /* its old name, kept for the packages that include it */
