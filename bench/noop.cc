// The floor for start-up benchmarks: a program that does nothing, linked (without --as-needed)
// with the same shared libraries as publish-route, so only the work publish-route itself does
// before it exits separates the two.
int main() { return 0; }
