// Placeholder: the real wiring comes with the Qt platform.
int main() { return 0; }
