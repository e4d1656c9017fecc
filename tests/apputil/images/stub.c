/* A minimal Windows program that only carries resources for the version and signature tests. */
int main(void) { return 0; }
