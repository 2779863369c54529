i = 0
for _ in range({N}):
    l = []
    for _ in range(1000):
        i = i + 1
        t = "x" + str(i)
        l.append(t)
print(len(l))
