l = []
i = 0
for _ in range({N}):
    for _ in range(10000):
        i = i + 1
        l.append(i)
print(len(l))
