a = 0
for _ in range({N}):
    for _ in range(1000):
        a = a + 1
        if a == 500:
            b = 1
print(a)
