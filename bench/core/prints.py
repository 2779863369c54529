for _ in range({N}):
    for _ in range(1000):
        print("hello, world")
