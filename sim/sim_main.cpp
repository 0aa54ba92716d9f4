int main() { return 0; }  // placeholder until the simulator command line lands
